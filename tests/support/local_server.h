#pragma once
// A local stand-in for a web service: a real HTTP or HTTPS server on
// 127.0.0.1 that records every request and plays scripted replies (any status
// and body, stalled heads and bodies) in place of the service's own answers.
// The services of the tests (support/account_service.h,
// support/chat_service.h) put their own replies and controls on top of it.
//
// Besides the C++ calls, the controls are reachable over HTTP under
// /__control/ (for the end-to-end tests, which run the services as programs):
//   POST /__control/reply    {"status"?, "body"?, "contentType"?, "headers"?, "stall"?}
//   GET  /__control/requests
// and whatever the service adds.
#include <httplib.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/test_certificates.h"
#include "util/json.h"

namespace ks::test {

struct ScriptedReply {
  enum class Stall {
    none,
    before_head,  // accept the request, then send nothing
    during_body,  // send the head and `body`, announcing more, then nothing
  };
  int status = 200;
  std::string body;
  std::string content_type = "application/json";
  std::vector<std::pair<std::string, std::string>> headers;
  Stall stall = Stall::none;
};

struct RecordedRequest {
  std::string method;
  std::string target;  // the request target as sent (path and query, still encoded)
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  // The value of a header (name without case), nothing when absent.
  std::optional<std::string> header(std::string_view name) const;
};

struct LocalServerHooks {
  // The service's own answer to a request that no scripted reply took.
  std::function<void(const httplib::Request&, httplib::Response&)> serve;
  // The service's own /__control/ command `what`: sets `answer` and returns
  // true, or returns false when there is no such command.
  std::function<bool(const std::string& what, const Json& body, Json& answer)> control;
};

class LocalServer {
 public:
  // Plain HTTP, or HTTPS with these certificates.
  LocalServer(LocalServerHooks hooks, std::optional<TestCertificates> tls);
  ~LocalServer();
  LocalServer(const LocalServer&) = delete;
  LocalServer& operator=(const LocalServer&) = delete;

  int port() const;
  std::string base_url() const;  // http(s)://127.0.0.1:PORT

  std::vector<RecordedRequest> requests() const;
  // The next requests, in order, get these replies instead of the service's own.
  void push_reply(ScriptedReply reply);
  // Lets every stalled reply end, now and from then on (the destructor does
  // it too).
  void release_stalls();

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// A port on 127.0.0.1 where a connection never comes about: nothing
// listens there (`refusing`: the system refuses at once), or a listener
// whose queue of connections waiting to be accepted is full
// (`never_accepting`: the system drops further connection requests
// unanswered, so a client waits until its own connect limit).
class UnansweredPort {
 public:
  enum class Kind { refusing, never_accepting };
  explicit UnansweredPort(Kind kind);
  ~UnansweredPort();
  UnansweredPort(const UnansweredPort&) = delete;
  UnansweredPort& operator=(const UnansweredPort&) = delete;

  std::string base_url() const;  // http://127.0.0.1:PORT

 private:
  struct Sockets;
  std::unique_ptr<Sockets> sockets_;
  int port_ = 0;
};

}  // namespace ks::test
