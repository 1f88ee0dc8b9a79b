#pragma once
// A local stand-in for the vendor's account service: a real HTTP or HTTPS
// server on 127.0.0.1 that speaks the service's envelope {code, msg, data}.
//
// It issues login tickets that stay "pending" until the test approves them,
// serves the user agreement, records every build record uploaded and every
// request received, and plays scripted faults (any status and body, stalled
// heads and bodies, redirects) in place of its own replies.
//
// Besides the C++ calls, the same controls are reachable over HTTP under
// /__control/ (for the end-to-end tests, which run the service as the
// ks-test-account-service program):
//   POST /__control/approve  {"ticket"?, "token", "user"?}  (no ticket: the latest issued)
//   POST /__control/ticket   {"ticket", "data"}  the poll's `data` for that ticket
//   POST /__control/agreement  the agreement's `data`
//   POST /__control/reply    {"status"?, "body"?, "contentType"?, "headers"?, "stall"?}
//   GET  /__control/tickets | /__control/records | /__control/requests
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "util/json.h"

namespace ks::test {

struct TestCertificates {
  std::filesystem::path ca_file;    // the test CA's certificate
  std::filesystem::path cert_file;  // the certificate of 127.0.0.1, signed by the CA
  std::filesystem::path key_file;
};

// Makes a new CA and a server certificate for 127.0.0.1 in `folder` (with the
// openssl tool). Throws when that fails.
TestCertificates make_test_certificates(const std::filesystem::path& folder);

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

class AccountService {
 public:
  // Plain HTTP, or HTTPS with these certificates.
  explicit AccountService(std::optional<TestCertificates> tls = std::nullopt);
  ~AccountService();
  AccountService(const AccountService&) = delete;
  AccountService& operator=(const AccountService&) = delete;

  int port() const;
  std::string base_url() const;  // http(s)://127.0.0.1:PORT

  // The `data` that polls of this ticket receive from now on.
  void set_ticket_data(const std::string& ticket, Json data);
  // Approves a ticket: polls then receive {status: "approved", token, user}.
  void approve(const std::string& ticket, const std::string& token, Json user);
  void set_agreement(Json data);

  std::vector<Json> records() const;  // bodies of the uploaded build records
  std::vector<RecordedRequest> requests() const;

  // The next requests, in order, get these replies instead of the service's own.
  void push_reply(ScriptedReply reply);
  // Lets every stalled reply end, now and from then on (the destructor does
  // it too).
  void release_stalls();

  // Envelope text helper: {"code":code,"msg":msg,"data":data}.
  static std::string envelope(const Json& code, const Json& msg, const Json& data = nullptr);

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace ks::test
