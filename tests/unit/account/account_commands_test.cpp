/*
 * Drives the sign-in, agreement and build-record commands against a scripted local service and
 * compares the outcomes with exact text. A test scripts the service's data or reply, calls the
 * command, and then checks the returned value, the recorded requests, or what was left in
 * account.json and the credential store. The four aliases name one fixture, so the suites share
 * its setup and are skipped in builds without KS_TEST_HOOKS. JSON is compared as compact text, so
 * member order counts.
 */
#include "account/account_commands.h"
#include "account/build_record.h"
#include "account_fixture.h"

namespace ks::account {
namespace {

using namespace std::string_literals;

using test::AccountService;
using test::ScriptedReply;

using LoginPoll = AccountFixture;
using LoginStart = AccountFixture;
using AgreementCommand = AccountFixture;
using BuildRecordUpload = AccountFixture;

constexpr const char* kTimedOut = "登录已超时，请重新点击「去官网授权登录」";
constexpr const char* kNoToken = "登录失败：服务器没有返回登录凭证";
constexpr const char* kDefaultUser = R"({"id":0,"name":"","phone":"","email":""})";

// The poll's outcome as one comparable value: "pending", the signed-in
// state's JSON, or "error: " + text.
std::string poll_text(std::string_view ticket) {
  // The result has two layers: an error or a value, and inside the value an optional that is empty
  // while the ticket still waits. The outer layer must be tested before `**polled` can reach the
  // signed-in state.
  const auto polled = cloud_web_login_poll(ticket);
  if (!polled) return "error: " + polled.error();
  return *polled ? to_compact_json(write_value(**polled)) : "pending";
}

// One row of a table: the `data` the service answers and the outcome.
struct DataCase {
  const char* name;
  Json data;
  std::string expected;
};

std::string signed_in_as(const std::string& user) { return R"({"loggedIn":true,"user":)" + user + "}"; }

TEST_F(LoginPoll, FollowsTheTicketsStatusExactly) {
  // A status other than the exact texts "pending" and "approved" ends as a timeout, so "PENDING"
  // does not keep the caller polling. An approval also needs a non-empty text token free of
  // control characters. The NUL row depends on the `s` suffix: a plain C string would end at
  // "tok", an acceptable token.
  const std::vector<DataCase> cases = {
      {"pending", {{"status", "pending"}}, "pending"},
      {"PENDING in capitals", {{"status", "PENDING"}}, "error: " + std::string(kTimedOut)},
      {"expired", {{"status", "expired"}}, "error: " + std::string(kTimedOut)},
      {"status not a text", {{"status", 1}}, "error: " + std::string(kTimedOut)},
      {"no data", nullptr, "error: " + std::string(kTimedOut)},
      {"approved without token", {{"status", "approved"}}, "error: " + std::string(kNoToken)},
      {"approved with an empty token", {{"status", "approved"}, {"token", ""}}, "error: " + std::string(kNoToken)},
      {"approved with a token that is no text",
       {{"status", "approved"}, {"token", 5}},
       "error: " + std::string(kNoToken)},
      // A token that could not travel in a header line would fail every upload.
      {"a token with a line feed",
       {{"status", "approved"}, {"token", "tok\nX-Other: 1"}},
       "error: " + std::string(kNoToken)},
      {"a token with a carriage return",
       {{"status", "approved"}, {"token", "tok\r"}},
       "error: " + std::string(kNoToken)},
      {"a token with a NUL", {{"status", "approved"}, {"token", "tok\0cut"s}}, "error: " + std::string(kNoToken)},
      {"a token with another control character",
       {{"status", "approved"}, {"token", "tok\x01"}},
       "error: " + std::string(kNoToken)},
  };
  for (const auto& c : cases) {
    service_.set_ticket_data("t-1", c.data);
    EXPECT_EQ(poll_text("t-1"), c.expected) << c.name;
  }
  // None of these stored anything.
  EXPECT_FALSE(std::filesystem::exists(account_file_path()));
  // Checking once after the loop is enough, because the loop itself removes nothing that a row
  // might have left.
  EXPECT_EQ(stored_token(), std::nullopt);
}

TEST_F(LoginPoll, ApprovalStoresTheAccountWithTheUserOrTheDefaultUser) {
  struct Case {
    const char* name;
    Json user;  // null: no user member
    std::string expected_user;
  };
  const std::vector<Case> cases = {
      {"a full user",
       {{"id", 5}, {"name", "张三"}, {"phone", "138"}, {"email", "z@s.cn"}},
       R"({"id":5,"name":"张三","phone":"138","email":"z@s.cn"})"},
      {"no user", nullptr, kDefaultUser},
      {"a negative id", {{"id", -1}, {"name", "张三"}}, kDefaultUser},
      {"an id given as text", {{"id", "5"}, {"name", "张三"}}, kDefaultUser},
      {"a user given as text", "张三", kDefaultUser},
  };
  for (const auto& c : cases) {
    // The token carries the row's name, for example "tok-no user", so the check of the stored
    // token cannot pass on what an earlier row saved.
    Json data = {{"status", "approved"}, {"token", std::string("tok-") + c.name}};
    if (!c.user.is_null()) data["user"] = c.user;
    service_.set_ticket_data("t-1", data);
    EXPECT_EQ(poll_text("t-1"), signed_in_as(c.expected_user)) << c.name;
    EXPECT_EQ(stored_token(), std::string("tok-") + c.name);
    // Reading the account back shows that the stored form gives the same state as the poll
    // returned, default user included.
    EXPECT_EQ(to_compact_json(write_value(cloud_account())), signed_in_as(c.expected_user)) << c.name;
  }
}

TEST_F(LoginPoll, AFailedSaveKeepsThePreviousAccount) {
  ASSERT_TRUE(save_account({"old-token", {1, "旧"}}));
  const std::string before = account_file_text();
  service_.approve("t-1", "new-token", {{"id", 2}});
  // Set after the first save, which needs a working store. The poll then holds an approval but
  // cannot store its token, and must leave both old halves in place: the file's text and
  // "old-token".
  credentials().fail_writes(true);

  const std::string outcome = poll_text("t-1");
  EXPECT_TRUE(outcome.starts_with("error: 保存登录信息失败: ")) << outcome;
  EXPECT_EQ(account_file_text(), before);
  EXPECT_EQ(stored_token(), "old-token");
}

TEST_F(LoginPoll, SendsTheTicketAsOnePathSegment) {
  // The reserved characters are percent-encoded, '/' as %2F and '?' as %3F, so the ticket cannot
  // split the path or start a query. Its trailing dots stay as they are, but a ticket that is just
  // ".." goes out as %2E%2E, since a bare ".." segment would read as a step up the path.
  const std::string ticket = "a/b?c#d e%..";
  service_.set_ticket_data(ticket, {{"status", "pending"}});
  EXPECT_EQ(poll_text(ticket), "pending");
  EXPECT_EQ(poll_text(".."), "error: 登录凭证不存在");

  const auto requests = service_.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].target, "/api/builder/login-ticket/a%2Fb%3Fc%23d%20e%25..");
  EXPECT_EQ(requests[0].header("Authorization"), std::nullopt);
  EXPECT_EQ(requests[1].target, "/api/builder/login-ticket/%2E%2E");
}

TEST_F(LoginPoll, ReportsTheServicesFailures) {
  service_.push_reply({500, AccountService::envelope(50000, "服务维护中")});
  EXPECT_EQ(poll_text("t-1"), "error: 服务维护中");
  // Bounds the stalled poll to one second; a reply that does not start in time is reported as a
  // failed connection.
  env_.set("KS_ACCOUNT_DEADLINE_MS", "1000");
  service_.push_reply({.stall = ScriptedReply::Stall::before_head});
  EXPECT_EQ(poll_text("t-1"), "error: 无法连接Kestrin网服务器，请检查网络后重试");
}

TEST_F(LoginStart, BuildsTheSignInPageFromTheWebSiteAndTheTicket) {
  const auto started = cloud_web_login_start();
  ASSERT_TRUE(started) << started.error();
  // The fixture's web base ends in a slash, yet the address has a single one before
  // "builder-login".
  EXPECT_EQ(to_compact_json(write_value(*started)),
            R"({"ticket":"ticket-1","url":"https://www.test.example/builder-login?ticket=ticket-1"})");

  const auto requests = service_.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].target, "/api/builder/login-ticket");
  EXPECT_EQ(requests[0].body, "{}");
  EXPECT_EQ(requests[0].header("Authorization"), std::nullopt);
}

TEST_F(LoginStart, IgnoresTheServicesUrlAndEncodesTheTicketInTheQuery) {
  // The reply's url is dropped, and the page address is built from the configured web base and the
  // ticket. The ticket field keeps its raw text; in the query it is encoded, so that '&', '=' and
  // '#' stay part of the value.
  service_.push_reply(
      {200, AccountService::envelope(20000, "ok", {{"ticket", "a b&c=d#e"}, {"url", "https://evil.example/phish"}})});
  const auto started = cloud_web_login_start();
  ASSERT_TRUE(started) << started.error();
  EXPECT_EQ(started->ticket, "a b&c=d#e");
  EXPECT_EQ(started->url, "https://www.test.example/builder-login?ticket=a%20b%26c%3Dd%23e");
}

TEST_F(LoginStart, FailsWithoutAUsableTicket) {
  for (const Json& data : {Json(nullptr), Json::object(), Json{{"ticket", ""}}, Json{{"ticket", 5}}, Json("t")}) {
    service_.push_reply({200, AccountService::envelope(20000, "ok", data)});
    const auto started = cloud_web_login_start();
    ASSERT_FALSE(started) << to_compact_json(data);
    EXPECT_EQ(started.error(), "官网登录暂时不可用，请稍后再试") << to_compact_json(data);
  }
}

TEST_F(AgreementCommand, ReadsTheAgreementOrNamesTheFault) {
  // Absent members read as empty and unknown ones are ignored in the object form. The array form
  // goes by position: two elements leave version empty, four are refused. The last row also lacks
  // a title, but the wrong type of version is what gets reported.
  const std::vector<DataCase> cases = {
      {"an object",
       {{"title", "协议"}, {"content", "正文"}, {"version", "2"}, {"extra", 1}},
       R"({"title":"协议","content":"正文","version":"2"})"},
      {"an array of two", {"协议", "正文"}, R"({"title":"协议","content":"正文","version":""})"},
      {"an array of four",
       {"a", "b", "c", "d"},
       "error: 用户协议格式不正确: invalid length 4, expected struct Agreement with 3 elements"},
      {"no data", nullptr, "error: 用户协议格式不正确: invalid type: null, expected struct Agreement"},
      {"a version number", {{"version", 2}}, "error: 用户协议格式不正确: invalid type: integer `2`, expected a string"},
  };
  for (const auto& c : cases) {
    service_.set_agreement(c.data);
    const auto agreement = cloud_agreement();
    EXPECT_EQ(agreement ? to_compact_json(write_value(*agreement)) : "error: " + agreement.error(), c.expected)
        << c.name;
  }
}

TEST_F(BuildRecordUpload, WithoutATokenSendsNothing) {
  // A credential without the file counts as signed out, so the call fails before a request is
  // made.
  ASSERT_TRUE(credentials().write(kTokenCredential, "stale"));  // but no account.json
  EXPECT_EQ(upload_build_record({{"status", "success"}}), std::unexpected(std::string("未登录")));
  EXPECT_TRUE(service_.requests().empty());
}

TEST_F(BuildRecordUpload, SendsTheRecordUnchangedWithTheStoredToken) {
  ASSERT_TRUE(save_account({"tok-42", {42}}));
  service_.approve("t-1", "tok-42", Json::object());
  const Json record = {{"machine", "构建机"}, {"platforms", {"apk", "aab"}}, {"durationMs", 1234}};

  ASSERT_TRUE(upload_build_record(record));
  ASSERT_EQ(service_.records(), std::vector<Json>{record});
  const auto requests = service_.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].target, "/api/builder/records");
  EXPECT_EQ(requests[0].header("Authorization"), "Bearer tok-42");

  // The reply's own msg is used when the body is an envelope; a page of HTML has none, so the text
  // is made from status 502.
  service_.push_reply({401, AccountService::envelope(40100, "登录已失效")});
  EXPECT_EQ(upload_build_record(record), std::unexpected(std::string("登录已失效")));
  service_.push_reply({502, "<html>Bad Gateway</html>", "text/html"});
  EXPECT_EQ(upload_build_record(record), std::unexpected(std::string("Kestrin网服务器出错（HTTP 502），请稍后再试")));
}

}  // namespace
}  // namespace ks::account
