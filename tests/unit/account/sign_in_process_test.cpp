// The whole sign-in as the interface runs it, each command in its own run of
// the real program, with the real credential store of the test session.
#include <gtest/gtest.h>

#include "account/account_store.h"
#include "platform/credentials.h"
#include "process/process_runner.h"
#include "support/account_service.h"
#include "support/paths.h"
#include "support/scoped_env.h"
#include "support/temp_home.h"
#include "util/files.h"
#include "util/utf8.h"

namespace ks::account {
namespace {

// The last line the invoke tool printed: {"answer":…} or {"error":…}.
std::string invoke(const std::string& command, const std::string& args = "{}") {
  const auto ran = run_capture(tool_command(test::invoke_path().string()).arg(command).arg(args));
  if (!ran) return ran.error();
  std::string_view output = utf8::trim_end(ran->stdout_text);
  return std::string(output.substr(output.rfind('\n') + 1));
}

class SignInProcess : public ::testing::Test {
 protected:
  SignInProcess() {
    env_.set("KS_ACCOUNT_API_BASE", service_.base_url());
    env_.set("KS_ACCOUNT_WEB_BASE", "https://www.test.example");
    env_.unset("KS_ACCOUNT_CA_FILE");
    env_.unset("KS_ACCOUNT_DEADLINE_MS");
  }
  void SetUp() override {
#ifndef KS_TEST_HOOKS
    GTEST_SKIP() << "a release build cannot be pointed at a local service";
#endif
  }

  static std::optional<std::string> stored_token() {
    return platform::credential_store().read(kTokenCredential).value_or(std::optional<std::string>("store failed"));
  }

  test::TempHome home_;
  test::AccountService service_;
  test::ScopedEnv env_;
};

// The only test that touches the session's real account credential; the
// others run beside it and must leave that credential alone.
TEST_F(SignInProcess, SignsInThroughTheWebSiteAndOutAgain) {
  ASSERT_TRUE(platform::credential_store().remove(kTokenCredential));
  EXPECT_EQ(invoke("cloud_account"), R"({"answer":{"loggedIn":false,"user":null}})");
  EXPECT_EQ(invoke("cloud_web_login_start"),
            R"({"answer":{"ticket":"ticket-1","url":"https://www.test.example/builder-login?ticket=ticket-1"}})");
  EXPECT_EQ(invoke("cloud_web_login_poll", R"({"ticket":"ticket-1"})"), R"({"answer":null})");

  service_.approve("ticket-1", "tok-process", {{"id", 9}, {"name", "乙"}});
  const std::string signed_in = R"({"answer":{"loggedIn":true,"user":{"id":9,"name":"乙","phone":"","email":""}}})";
  EXPECT_EQ(invoke("cloud_web_login_poll", R"({"ticket":"ticket-1"})"), signed_in);
  EXPECT_EQ(invoke("cloud_account"), signed_in);

  // The token is in the credential store only, never in the file.
  EXPECT_EQ(stored_token(), "tok-process");
  const std::string text = read_file(account_file_path()).value_or("");
  EXPECT_NE(text.find("\"token\": \"\""), std::string::npos) << text;
  EXPECT_EQ(text.find("tok-process"), std::string::npos);

  EXPECT_EQ(invoke("cloud_logout"), R"({"answer":null})");
  EXPECT_EQ(invoke("cloud_account"), R"({"answer":{"loggedIn":false,"user":null}})");
  EXPECT_EQ(stored_token(), std::nullopt);
}

TEST_F(SignInProcess, ThePollNeedsItsTicket) {
  EXPECT_EQ(
      invoke("cloud_web_login_poll"),
      R"({"error":"invalid args `ticket` for command `cloud_web_login_poll`: command cloud_web_login_poll missing required key ticket"})");
  EXPECT_TRUE(service_.requests().empty());
}

}  // namespace
}  // namespace ks::account
