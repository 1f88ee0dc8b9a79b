/*
 * Supplies the two hooks that turn the general local server into a chat-completions service. The
 * serve hook, the control hook and set_answer share one answer text, and each takes the State's
 * mutex to touch it, because the hooks run on the server's threads while a test changes the text
 * from its own. Request recording, scripted replies and stalls stay with LocalServer, so the serve
 * hook sees only requests that no scripted reply took.
 */
#include "support/chat_service.h"

#include <mutex>

namespace ks::test {

struct ChatService::State {
  std::mutex mutex;
  std::string answer = "连接成功";
};

std::string ChatService::completion(const Json& content) {
  const Json message = {{"role", "assistant"}, {"content", content}};
  return to_compact_json({{"id", "chatcmpl-test"},
                          {"object", "chat.completion"},
                          {"choices", Json::array({{{"index", 0}, {"message", message}, {"finish_reason", "stop"}}})}});
}

ChatService::ChatService(std::optional<TestCertificates> tls) : state_(std::make_shared<State>()) {
  LocalServerHooks hooks;
  hooks.serve = [state = state_.get()](const httplib::Request& request, httplib::Response& response) {
    // Only the end of the path counts, so /v1/chat/completions and /chat/completions are both
    // served.
    if (request.method != "POST" || !request.path.ends_with("/chat/completions")) {
      response.status = 404;
      response.set_content(R"({"error":{"message":"not found"}})", "application/json");
      return;
    }
    std::lock_guard lock(state->mutex);
    response.set_content(completion(state->answer), "application/json");
  };
  hooks.control = [state = state_.get()](const std::string& what, const Json& body, Json&) {
    if (what != "answer") return false;
    std::lock_guard lock(state->mutex);
    // A body without "content" empties the answer rather than keeping the old one.
    state->answer = body.value("content", std::string());
    return true;
  };
  server_ = std::make_unique<LocalServer>(std::move(hooks), std::move(tls));
}

ChatService::~ChatService() = default;

int ChatService::port() const { return server_->port(); }
std::string ChatService::base_url() const { return server_->base_url() + "/v1"; }

void ChatService::set_answer(std::string content) {
  std::lock_guard lock(state_->mutex);
  state_->answer = std::move(content);
}

std::vector<RecordedRequest> ChatService::requests() const { return server_->requests(); }
void ChatService::push_reply(ScriptedReply reply) { server_->push_reply(std::move(reply)); }
void ChatService::release_stalls() { server_->release_stalls(); }

}  // namespace ks::test
