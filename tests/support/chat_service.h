#pragma once
// A local stand-in for an OpenAI-compatible chat-completions service: a real
// HTTP server on 127.0.0.1 whose POST …/chat/completions answers with one
// choice holding the current answer text ("连接成功" at first). Faults (401,
// 429, 500, malformed or cut-off bodies, slow replies) are scripted through
// support/local_server.h.
//
// Besides the C++ calls and the controls of support/local_server.h:
//   POST /__control/answer  {"content"}  the answer text from now on
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/local_server.h"
#include "util/json.h"

namespace ks::test {

class ChatService {
 public:
  explicit ChatService(std::optional<TestCertificates> tls = std::nullopt);
  ~ChatService();
  ChatService(const ChatService&) = delete;
  ChatService& operator=(const ChatService&) = delete;

  int port() const;
  std::string base_url() const;  // http(s)://127.0.0.1:PORT/v1
  void set_answer(std::string content);
  std::vector<RecordedRequest> requests() const;
  void push_reply(ScriptedReply reply);
  void release_stalls();

  // A chat-completions reply body whose first choice holds `content`.
  static std::string completion(const Json& content);

 private:
  struct State;
  std::shared_ptr<State> state_;
  std::unique_ptr<LocalServer> server_;  // stopped before state_ goes
};

}  // namespace ks::test
