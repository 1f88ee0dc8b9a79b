/*
 * Tests the request function beneath the account commands: how a reply becomes data or an error
 * text, what is sent, and which addresses and tokens are refused before sending. A test starts its
 * own local service, queues replies on it, calls api_request with endpoints made by endpoints_of
 * or by hand, and compares one outcome string. The service's request record then shows what did or
 * did not go out. The final test covers where the endpoints themselves come from.
 */
#include <gtest/gtest.h>

#include "account/api_client.h"
#include "config/app_config.h"
#include "support/account_service.h"
#include "support/scoped_env.h"
#include "support/temp_home.h"

namespace ks::account {
namespace {

using test::AccountService;
using test::ScriptedReply;

// A deadline the stalled replies run into quickly, and one that no reply of
// a few MiB, read and parsed on a slow or sanitized build, comes near.
constexpr auto kShortDeadline = std::chrono::milliseconds(1000);
constexpr auto kAmpleDeadline = std::chrono::milliseconds(30'000);

// Plain HTTP to the loopback address is refused unless allow_loopback_http is set, so it is
// switched on here for the local service.
ServiceEndpoints endpoints_of(const AccountService& service, std::chrono::milliseconds deadline = kAmpleDeadline) {
  ServiceEndpoints endpoints{service.base_url(), "https://www.test.example"};
  endpoints.deadline = deadline;
  endpoints.allow_loopback_http = true;
  return endpoints;
}

// The outcome as one comparable value: the data's JSON, or "error: " + text.
std::string outcome_text(const std::expected<Json, ApiError>& outcome) {
  return outcome ? to_compact_json(*outcome) : "error: " + outcome.error().user_text();
}

struct EnvelopeCase {
  const char* name;
  int status;
  std::string body;
  std::string expected;
  std::string content_type = "application/json";
};

TEST(ApiRequest, ReadsEveryReplyByItsBodyThenItsStatus) {
  // The envelope decides first: status 404 with code 20000 still succeeds with 5. The code must be
  // the integer 20000; the text "20000" and the fraction 20000.0 fail with the reply's msg, or
  // with a general text if msg is not a text. When the body cannot be read, the status picks the
  // message. The size rows sit on both sides of the cap: 3u << 20 is 3,145,728 characters and
  // fits, while kMaxReplyBytes characters plus the envelope around them go over it.
  const std::vector<EnvelopeCase> cases = {
      {"success with data", 200, AccountService::envelope(20000, "ok", {{"a", 1}}), R"({"a":1})"},
      {"success without data", 200, AccountService::envelope(20000, "ok"), "null"},
      {"status 404 with a success envelope", 404, AccountService::envelope(20000, "ok", 5), "5"},
      {"status 500 with an envelope", 500, AccountService::envelope(50000, "服务维护中"), "error: 服务维护中"},
      {"status 502 with an HTML page", 502, "<html><body>Bad Gateway</body></html>",
       "error: Kestrin网服务器出错（HTTP 502），请稍后再试", "text/html"},
      {"status 404 with an empty body", 404, "", "error: Kestrin网服务器出错（HTTP 404），请稍后再试"},
      {"status 200 with an empty body", 200, "", "error: 服务器返回了无法识别的数据"},
      {"status 200 with text", 200, "OK", "error: 服务器返回了无法识别的数据", "text/plain"},
      {"an array body", 200, "[20000]", "error: 请求失败"},
      {"code as text", 200, AccountService::envelope("20000", "代码是文本"), "error: 代码是文本"},
      {"code as a fraction", 200, AccountService::envelope(20000.0, "代码是小数"), "error: 代码是小数"},
      {"negative code", 200, AccountService::envelope(-20000, "负数"), "error: 负数"},
      {"empty msg", 200, AccountService::envelope(40000, ""), "error: "},
      {"msg not a text", 200, AccountService::envelope(40000, 7), "error: 请求失败"},
      {"no code", 200, R"({"msg":"无代码","data":1})", "error: 无代码"},
      {"a later duplicate key wins", 200, R"({"code":40000,"code":20000,"data":1,"data":2})", "2"},
      {"data nested 100,000 deep", 200,
       R"({"code":20000,"data":)" + std::string(100'000, '[') + std::string(100'000, ']') + "}",
       "error: 服务器返回了无法识别的数据"},
      {"a deep body with an error status", 500, std::string(100'000, '['),
       "error: Kestrin网服务器出错（HTTP 500），请稍后再试"},
      {"a body under the size cap", 200, AccountService::envelope(20000, "ok", std::string(3u << 20, 'x')),
       "\"" + std::string(3u << 20, 'x') + "\""},
      {"a body over the size cap", 200, AccountService::envelope(20000, "ok", std::string(kMaxReplyBytes, 'x')),
       "error: 服务器返回了无法识别的数据"},
      {"a body over the size cap with an error status", 500,
       AccountService::envelope(50000, std::string(kMaxReplyBytes, 'x')),
       "error: Kestrin网服务器出错（HTTP 500），请稍后再试"},
      {"bytes after a NUL", 200, AccountService::envelope(20000, "ok", 1) + std::string(1, '\0') + "x",
       "error: 服务器返回了无法识别的数据"},
  };
  for (const auto& c : cases) {
    // A new service for each row, so that an unused reply cannot carry over into the next.
    AccountService service;
    service.push_reply({c.status, c.body, c.content_type});
    EXPECT_EQ(outcome_text(api_request(endpoints_of(service), "GET", "/api/x", std::nullopt, std::nullopt)), c.expected)
        << c.name;
  }
}

TEST(ApiRequest, SendsItsVersionAcceptTokenAndBodyAsJson) {
  AccountService service;
  auto endpoints = endpoints_of(service);
  // Extra slashes at the end of the base must not show in the request targets checked below.
  endpoints.api_base += "//";
  service.push_reply({200, AccountService::envelope(20000, "ok")});
  service.push_reply({200, AccountService::envelope(20000, "ok")});

  ASSERT_TRUE(api_request(endpoints, "POST", "/api/builder/records", "tok-1", Json{{"名", "值"}, {"n", 1}}));
  ASSERT_TRUE(api_request(endpoints, "GET", "/api/builder/agreement", std::nullopt, std::nullopt));

  const auto requests = service.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].target, "/api/builder/records");
  EXPECT_EQ(requests[0].header("User-Agent"), "ks-builder/" + std::string(config::kVersion));
  EXPECT_EQ(requests[0].header("Accept"), "application/json");
  EXPECT_EQ(requests[0].header("Authorization"), "Bearer tok-1");
  EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
  // Members keep the order they were given in; sorted by bytes, "n" would come before "名". Text
  // outside ASCII goes out as UTF-8 and not as escapes.
  EXPECT_EQ(requests[0].body, R"({"名":"值","n":1})");

  EXPECT_EQ(requests[1].method, "GET");
  EXPECT_EQ(requests[1].target, "/api/builder/agreement");
  EXPECT_EQ(requests[1].header("Authorization"), std::nullopt);
  EXPECT_EQ(requests[1].body, "");
}

TEST(ApiRequest, DeadlineBeforeTheHeadIsAConnectionFailureAndDuringTheBodyUnreadableData) {
  AccountService service;
  // Replies are used up in the order pushed, one for each get() below. A stall before the head
  // leaves no status, hence the connection message. Once a head has come, the status decides: 200
  // with half a body is unreadable data, 500 is a server failure.
  service.push_reply({.stall = ScriptedReply::Stall::before_head});
  service.push_reply({200, R"({"code":20000,)", "application/json", {}, ScriptedReply::Stall::during_body});
  service.push_reply({500, R"({"code":)", "application/json", {}, ScriptedReply::Stall::during_body});
  const auto endpoints = endpoints_of(service, kShortDeadline);
  const auto get = [&] { return outcome_text(api_request(endpoints, "GET", "/api/x", std::nullopt, std::nullopt)); };

  EXPECT_EQ(get(), "error: 无法连接Kestrin网服务器，请检查网络后重试");
  EXPECT_EQ(get(), "error: 服务器返回了无法识别的数据");
  EXPECT_EQ(get(), "error: Kestrin网服务器出错（HTTP 500），请稍后再试");
}

TEST(ApiRequest, NoServiceListeningIsAConnectionFailure) {
  ServiceEndpoints endpoints;
  {
    // The service is destroyed at the end of this block, so the address kept in endpoints leads to
    // a port where it no longer listens.
    AccountService gone;
    endpoints = endpoints_of(gone);
  }
  EXPECT_EQ(outcome_text(api_request(endpoints, "GET", "/api/x", std::nullopt, std::nullopt)),
            "error: 无法连接Kestrin网服务器，请检查网络后重试");
}

class ApiRequestTls : public ::testing::Test {
 protected:
  // The order of these members matters: the certificates are written below the home folder, and
  // the service is started with the certificates.
  test::TempHome home_;
  test::TestCertificates certificates_ = test::make_test_certificates(home_.path() / "tls");
  AccountService service_{certificates_};
};

TEST_F(ApiRequestTls, TrustsTheTestCaOnlyWhenToldTo) {
  service_.push_reply({200, AccountService::envelope(20000, "ok", "secure")});
  auto endpoints = endpoints_of(service_);
  endpoints.allow_loopback_http = false;
  ASSERT_TRUE(endpoints.api_base.starts_with("https://"));

  // Without the test CA the certificate cannot be verified: no reply.
  EXPECT_EQ(outcome_text(api_request(endpoints, "GET", "/api/x", "tok", std::nullopt)),
            "error: 无法连接Kestrin网服务器，请检查网络后重试");
  // The connection fails before a request is sent, so the token does not reach the service, and
  // the one pushed reply is still there for the second call.
  EXPECT_TRUE(service_.requests().empty());

  endpoints.ca_file = certificates_.ca_file;
  EXPECT_EQ(outcome_text(api_request(endpoints, "GET", "/api/x", "tok", std::nullopt)), R"("secure")");
}

TEST(ApiRequest, DoesNotFollowARedirectNorCarryTheTokenElsewhere) {
  AccountService elsewhere;
  AccountService service;
  // The 302 is taken as the final reply. It does not count as a server failure, so its empty body
  // gives the unreadable-data text.
  service.push_reply({302, "", "text/plain", {{"Location", elsewhere.base_url() + "/api/builder/records"}}});

  EXPECT_EQ(
      outcome_text(api_request(endpoints_of(service), "POST", "/api/builder/records", "secret-token", Json::object())),
      "error: 服务器返回了无法识别的数据");
  EXPECT_EQ(service.requests().size(), 1u);
  EXPECT_TRUE(elsewhere.requests().empty());
}

TEST(ApiRequest, RefusesUnsafeAddressesAndHeadersBeforeSendingAnything) {
  AccountService service;
  // The rows below use the live service's port, so a request that went out after all would show in
  // its record.
  const std::string port = std::to_string(service.port());
  struct Case {
    const char* name;
    std::string base;
    bool allow_loopback_http;
    std::optional<std::string> token;
  };
  // An address passes if it is https, or http to the loopback number itself when that is allowed;
  // the name localhost or a user part does not qualify. The last row has an acceptable address, so
  // its refusal can come only from the line break in the token.
  const std::vector<Case> cases = {
      {"plain http when only https is allowed", "http://127.0.0.1:" + port, false, "tok"},
      {"plain http to a name, not the loopback address", "http://localhost:" + port, true, "tok"},
      {"plain http with a user part", "http://x@127.0.0.1:" + port, true, "tok"},
      {"another scheme", "ftp://127.0.0.1:" + port, true, "tok"},
      {"no scheme", "127.0.0.1:" + port, true, "tok"},
      {"a token that would add a header", service.base_url(), true, "tok\r\nX-Injected: 1"},
  };
  for (const auto& c : cases) {
    ServiceEndpoints endpoints{c.base, "https://www.test.example"};
    endpoints.deadline = kShortDeadline;
    endpoints.allow_loopback_http = c.allow_loopback_http;
    EXPECT_EQ(outcome_text(api_request(endpoints, "GET", "/api/x", c.token, std::nullopt)),
              "error: 无法连接Kestrin网服务器，请检查网络后重试")
        << c.name;
  }
  EXPECT_TRUE(service.requests().empty());
}

TEST(ServiceEndpoints, OnlyTestBuildsTakeThemFromTheEnvironment) {
  // The variables are set in both kinds of build. With KS_TEST_HOOKS they take effect; without it
  // the built-in addresses, the 12 second deadline and the refusal of plain HTTP must stand.
  test::ScopedEnv env;
  env.set("KS_ACCOUNT_API_BASE", "http://127.0.0.1:9");
  env.set("KS_ACCOUNT_WEB_BASE", "http://127.0.0.1:10");
  env.set("KS_ACCOUNT_DEADLINE_MS", "1500");
  const ServiceEndpoints endpoints = service_endpoints();
#ifdef KS_TEST_HOOKS
  EXPECT_EQ(endpoints.api_base, "http://127.0.0.1:9");
  EXPECT_EQ(endpoints.web_base, "http://127.0.0.1:10");
  EXPECT_EQ(endpoints.deadline, std::chrono::milliseconds(1500));
  EXPECT_TRUE(endpoints.allow_loopback_http);
#else
  EXPECT_EQ(endpoints.api_base, "https://api.kestrin.example");
  EXPECT_EQ(endpoints.web_base, "https://www.kestrin.example");
  EXPECT_EQ(endpoints.deadline, std::chrono::seconds(12));
  EXPECT_FALSE(endpoints.allow_loopback_http);
#endif
}

}  // namespace
}  // namespace ks::account
