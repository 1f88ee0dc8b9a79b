#pragma once
// A local stand-in for the vendor's account service: a real HTTP or HTTPS
// server on 127.0.0.1 that speaks the service's envelope {code, msg, data}.
//
// It issues login tickets that stay "pending" until the test approves them,
// serves the user agreement, records every build record uploaded and every
// request received, and plays scripted faults (any status and body, stalled
// heads and bodies, redirects) in place of its own replies.
//
// Besides the C++ calls and the controls of support/local_server.h, these are
// reachable over HTTP under /__control/ (for the end-to-end tests, which run
// the service as the ks-test-account-service program):
//   POST /__control/approve  {"ticket"?, "token", "user"?}  (no ticket: the latest issued)
//   POST /__control/ticket   {"ticket", "data"}  the poll's `data` for that ticket
//   POST /__control/agreement  the agreement's `data`
//   GET  /__control/tickets | /__control/records
// With approve_every_sign_in (`make try`, where a person signs in), every
// ticket is approved as it is issued.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/local_server.h"
#include "support/scoped_env.h"
#include "util/json.h"

namespace ks::test {

class AccountService {
 public:
  // Plain HTTP, or HTTPS with these certificates.
  explicit AccountService(std::optional<TestCertificates> tls = std::nullopt);
  ~AccountService();
  AccountService(const AccountService&) = delete;
  AccountService& operator=(const AccountService&) = delete;

  int port() const;
  std::string base_url() const;  // http(s)://127.0.0.1:PORT

  // Points this process's account client at the service through the test
  // build's variables, with no extra certificate authority and a deadline
  // ample for a loaded machine under Wine (a case that waits out a stalled
  // reply sets a short one itself).
  void serve_this_process(ScopedEnv& env) const;

  // The `data` that polls of this ticket receive from now on.
  void set_ticket_data(const std::string& ticket, Json data);
  // Approves a ticket: polls then receive {status: "approved", token, user}.
  void approve(const std::string& ticket, const std::string& token, Json user);
  void set_agreement(Json data);
  // From now on every new ticket is approved at once with this token and user.
  void approve_every_sign_in(std::string token, Json user);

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
  std::unique_ptr<LocalServer> server_;  // stopped before state_ goes
};

}  // namespace ks::test
