#pragma once
// A signed-out user with a private home, an in-memory credential store and a
// local account service that the account client is pointed at.
#include <gtest/gtest.h>

#include "account/account_store.h"
#include "support/account_service.h"
#include "support/scoped_env.h"
#include "support/temp_home.h"
#include "util/files.h"

namespace ks::account {

class AccountFixture : public ::testing::Test {
 protected:
  AccountFixture() {
    service_.serve_this_process(env_);
    env_.set("KS_ACCOUNT_WEB_BASE", "https://www.test.example/");
  }

  void SetUp() override {
#ifndef KS_TEST_HOOKS
    GTEST_SKIP() << "a release build cannot be pointed at a local service";
#endif
  }

  test::MemoryCredentialStore& credentials() { return credentials_.store(); }
  std::optional<std::string> stored_token() { return credentials().peek(kTokenCredential); }

  void write_account_file(const std::string& text) { ASSERT_TRUE(write_file(account_file_path(), text)); }
  std::string account_file_text() { return read_file(account_file_path()).value_or(""); }

  test::TempHome home_;
  test::ScopedCredentialStore credentials_;
  test::AccountService service_;
  test::ScopedEnv env_;
};

}  // namespace ks::account
