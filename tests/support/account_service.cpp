#include "support/account_service.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

namespace ks::test {
namespace {

constexpr std::string_view kTicketPath = "/api/builder/login-ticket";

}  // namespace

std::string AccountService::envelope(const Json& code, const Json& msg, const Json& data) {
  Json body = Json::object();
  body["code"] = code;
  if (!msg.is_null()) body["msg"] = msg;
  if (!data.is_null()) body["data"] = data;
  return to_compact_json(body);
}

struct AccountService::State {
  mutable std::mutex mutex;
  std::vector<std::string> tickets;
  std::map<std::string, Json> ticket_data;
  std::vector<std::string> tokens;  // approved
  Json agreement = {{"title", "用户协议"}, {"content", "测试协议正文"}, {"version", "1"}};
  std::vector<Json> records;
  std::optional<std::pair<std::string, Json>> sign_in_for_every_ticket;  // token, user

  void serve(const httplib::Request& request, httplib::Response& response);
  bool control(const std::string& what, const Json& body, Json& answer);
  void approve_locked(const std::string& ticket, const std::string& token, Json user);

  static void reply(httplib::Response& response, int code, std::string_view msg, const Json& data = nullptr) {
    response.set_content(envelope(code, std::string(msg), data), "application/json");
  }
};

void AccountService::State::serve(const httplib::Request& request, httplib::Response& response) {
  std::lock_guard lock(mutex);
  const std::string& path = request.path;
  if (request.method == "POST" && path == kTicketPath) {
    const std::string ticket = "ticket-" + std::to_string(tickets.size() + 1);
    tickets.push_back(ticket);
    ticket_data[ticket] = {{"status", "pending"}};
    if (sign_in_for_every_ticket) {
      approve_locked(ticket, sign_in_for_every_ticket->first, sign_in_for_every_ticket->second);
    }
    reply(response, 20000, "ok", {{"ticket", ticket}});
  } else if (request.method == "GET" && path.starts_with(std::string(kTicketPath) + "/")) {
    const auto found = ticket_data.find(path.substr(kTicketPath.size() + 1));
    if (found == ticket_data.end()) return reply(response, 40400, "登录凭证不存在");
    reply(response, 20000, "ok", found->second);
  } else if (request.method == "GET" && path == "/api/builder/agreement") {
    reply(response, 20000, "ok", agreement);
  } else if (request.method == "POST" && path == "/api/builder/records") {
    const std::string authorization = request.get_header_value("Authorization");
    const bool known =
        std::ranges::any_of(tokens, [&](const auto& token) { return authorization == "Bearer " + token; });
    if (!known) return reply(response, 40100, "未登录");
    auto record = parse_json(request.body);
    if (!record) return reply(response, 40000, "记录格式不正确");
    records.push_back(std::move(*record));
    reply(response, 20000, "ok");
  } else {
    response.status = 404;
    reply(response, 40400, "not found");
  }
}

void AccountService::State::approve_locked(const std::string& ticket, const std::string& token, Json user) {
  ticket_data[ticket] = {{"status", "approved"}, {"token", token}, {"user", std::move(user)}};
  tokens.push_back(token);
}

bool AccountService::State::control(const std::string& what, const Json& body, Json& answer) {
  const auto text = [&](const char* key) { return body.value(key, std::string()); };
  std::lock_guard lock(mutex);
  if (what == "approve") {
    const std::string ticket = body.contains("ticket") ? text("ticket") : (tickets.empty() ? "" : tickets.back());
    approve_locked(ticket, text("token"), body.value("user", Json::object()));
    answer = ticket;
  } else if (what == "ticket") {
    ticket_data[text("ticket")] = body.value("data", Json(nullptr));
  } else if (what == "agreement") {
    agreement = body;
  } else if (what == "tickets") {
    answer = tickets;
  } else if (what == "records") {
    answer = records;
  } else {
    return false;
  }
  return true;
}

AccountService::AccountService(std::optional<TestCertificates> tls) : state_(std::make_shared<State>()) {
  LocalServerHooks hooks;
  hooks.serve = [state = state_.get()](const httplib::Request& request, httplib::Response& response) {
    state->serve(request, response);
  };
  hooks.control = [state = state_.get()](const std::string& what, const Json& body, Json& answer) {
    return state->control(what, body, answer);
  };
  server_ = std::make_unique<LocalServer>(std::move(hooks), std::move(tls));
}

AccountService::~AccountService() = default;

int AccountService::port() const { return server_->port(); }
std::string AccountService::base_url() const { return server_->base_url(); }

void AccountService::serve_this_process(ScopedEnv& env) const {
  env.set("KS_ACCOUNT_API_BASE", base_url());
  env.set("KS_ACCOUNT_DEADLINE_MS", "30000");
  env.unset("KS_ACCOUNT_CA_FILE");
}

void AccountService::set_ticket_data(const std::string& ticket, Json data) {
  std::lock_guard lock(state_->mutex);
  state_->ticket_data[ticket] = std::move(data);
}

void AccountService::approve(const std::string& ticket, const std::string& token, Json user) {
  std::lock_guard lock(state_->mutex);
  state_->approve_locked(ticket, token, std::move(user));
}

void AccountService::set_agreement(Json data) {
  std::lock_guard lock(state_->mutex);
  state_->agreement = std::move(data);
}

void AccountService::approve_every_sign_in(std::string token, Json user) {
  std::lock_guard lock(state_->mutex);
  state_->sign_in_for_every_ticket.emplace(std::move(token), std::move(user));
}

std::vector<Json> AccountService::records() const {
  std::lock_guard lock(state_->mutex);
  return state_->records;
}

std::vector<RecordedRequest> AccountService::requests() const { return server_->requests(); }
void AccountService::push_reply(ScriptedReply reply) { server_->push_reply(std::move(reply)); }
void AccountService::release_stalls() { server_->release_stalls(); }

}  // namespace ks::test
