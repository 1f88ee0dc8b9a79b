#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/local_server.h"
#include "util/http_client.h"

namespace ks {
namespace {

using test::LocalServer;
using test::ScriptedReply;

// The service answers with the scripted replies in turn, then with 200 "ok".
std::unique_ptr<LocalServer> service_answering(const std::vector<ScriptedReply>& replies) {
  auto server = std::make_unique<LocalServer>(
      test::LocalServerHooks{.serve = [](const httplib::Request&,
                                         httplib::Response& response) { response.set_content("ok", "text/plain"); }},
      std::nullopt);
  for (const ScriptedReply& reply : replies) server->push_reply(reply);
  return server;
}

http::Request request_to(const LocalServer& server) {
  http::Request request;
  request.url = server.base_url() + "/index.json";
  request.allow_loopback_http = true;
  return request;
}

// An exchange is asked again while its reply says the server or the network
// was briefly unable, and told why before each retry; the last reply is kept.
TEST(HttpRetries, AskAgainOnlyWhileTheReplyMayPass) {
  struct Case {
    const char* name;
    std::vector<int> statuses;  // scripted before the service's own 200
    int retries;
    long status;                       // of the last reply
    std::vector<std::string> reasons;  // told before each retry
  };
  const Case cases[] = {
      {"passing statuses, then the file", {503, 429}, 3, 200, {"HTTP 503", "HTTP 429"}},
      {"retries spent", {500, 502, 504}, 2, 504, {"HTTP 500", "HTTP 502"}},
      {"not there", {404}, 3, 404, {}},
      {"forbidden", {403}, 3, 403, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ScriptedReply> replies;
    for (const int status : c.statuses) replies.push_back({.status = status, .body = "busy"});
    const auto server = service_answering(replies);
    http::Request request = request_to(*server);
    std::vector<std::string> reasons;
    const http::Retries retries{c.retries, std::chrono::milliseconds(1),
                                [&](int, const std::string& reason) { reasons.push_back(reason); }, nullptr};
    const http::Reply reply = http::exchange_with_retries(request, retries);
    ASSERT_TRUE(reply.has_value()) << reply.error().message;
    EXPECT_EQ(reply->status, c.status);
    EXPECT_EQ(reasons, c.reasons);
    EXPECT_EQ(server->requests().size(), c.reasons.size() + 1);
  }
}

// The final head reaches on_head before the body, its headers found without
// regard to case; refusing it ends the transfer, which is no network failure
// and not asked again.
TEST(HttpRetries, ARefusedHeadEndsTheTransfer) {
  const auto server =
      service_answering({{.status = 206, .body = "rest", .headers = {{"Content-Range", "bytes 5-8/9"}}}});
  http::Request request = request_to(*server);
  std::optional<std::string> range;
  request.on_head = [&](const http::ReplyHead& head) {
    range = head.header("content-range");
    return false;
  };
  const http::Reply reply = http::exchange_with_retries(request, {3, std::chrono::milliseconds(1), nullptr, nullptr});
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(range, "bytes 5-8/9");
  EXPECT_EQ(reply->status, 206);
  EXPECT_FALSE(reply->body_complete);
  ASSERT_TRUE(reply->broken_off.has_value());
  EXPECT_FALSE(reply->broken_off->network);
  EXPECT_FALSE(http::is_worth_retrying(reply));
  EXPECT_EQ(server->requests().size(), 1u);
}

}  // namespace
}  // namespace ks
