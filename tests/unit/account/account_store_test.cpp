/*
 * Checks how an account is kept in two halves, the user in account.json and the token in the
 * credential store, and how the two are read back as one state. Tests put files or credentials in
 * place directly, or go through save_account, then make the store refuse reads or writes and look
 * at what remains. A token found in the file is moved to the store by a read, so loading can
 * change what is on disk. The last test saves and loads from several threads at once.
 */
#include <thread>

#include "account/account_commands.h"
#include "account_fixture.h"
#include "platform/host_system.h"
#include "util/files.h"

namespace ks::account {
namespace {

using AccountStore = AccountFixture;

std::string status_text(const AccountStatus& status) { return to_compact_json(write_value(status)); }

constexpr const char* kSignedOut = R"({"loggedIn":false,"user":null})";

TEST_F(AccountStore, ReadsTheFileAndTheCredentialOrFallsBackToSignedOut) {
  struct Case {
    const char* name;
    std::optional<std::string> file;
    std::optional<std::string> credential;
    std::string expected;
  };
  // Signing in takes both halves: a file that parses with an acceptable user, and a credential. A
  // row that lacks either, or whose file is malformed, gives the signed-out state and not an
  // error.
  const std::vector<Case> cases = {
      {"no file, an old credential", std::nullopt, "tok", kSignedOut},
      {"a user with only an id", R"({"token":"","user":{"id":7}})", "tok",
       R"({"loggedIn":true,"user":{"id":7,"name":"","phone":"","email":""}})"},
      {"the array form", R"(["", [8, "名"]])", "tok",
       R"({"loggedIn":true,"user":{"id":8,"name":"名","phone":"","email":""}})"},
      {"no credential", R"({"token":"","user":{"id":7}})", std::nullopt, kSignedOut},
      {"a key given twice", R"({"token":"","user":{"id":7},"user":{"id":8}})", "tok", kSignedOut},
      {"an id given as text", R"({"token":"","user":{"id":"7"}})", "tok", kSignedOut},
      {"a negative id", R"({"token":"","user":{"id":-7}})", "tok", kSignedOut},
      {"a damaged file", R"({"token":"","user":{"id":7)", "tok", kSignedOut},
      {"a byte order mark first", "\xEF\xBB\xBF{\"token\":\"\",\"user\":{\"id\":7}}", "tok", kSignedOut},
      {"not UTF-8", "{\"token\":\"\",\"user\":{\"name\":\"\xff\"}}", "tok", kSignedOut},
  };
  for (const auto& c : cases) {
    // Clears both halves first; otherwise the "no credential" row would find the "tok" written for
    // the row before it.
    std::filesystem::remove(account_file_path());
    (void)credentials().remove(kTokenCredential);
    if (c.file) write_account_file(*c.file);
    if (c.credential) {
      ASSERT_TRUE(credentials().write(kTokenCredential, *c.credential));
    }
    EXPECT_EQ(status_text(cloud_account()), c.expected) << c.name;
  }
}

TEST_F(AccountStore, AnUnreadableCredentialReadsAsSignedOut) {
  write_account_file(R"({"token":"","user":{"id":7}})");
  ASSERT_TRUE(credentials().write(kTokenCredential, "tok"));
  credentials().fail_reads(true);
  EXPECT_EQ(status_text(cloud_account()), kSignedOut);
}

TEST_F(AccountStore, MovesAClearTextTokenIntoTheCredentialStore) {
  write_account_file(R"({"token":"clear-token","user":{"id":3,"name":"甲"}})");
  credentials().fail_writes(true);
  // The token is used even when it cannot be moved yet; the file keeps it.
  EXPECT_EQ(load_account().token, "clear-token");
  EXPECT_EQ(account_file_text(), R"({"token":"clear-token","user":{"id":3,"name":"甲"}})");

  // Reading tries the move again, so it is cloud_account that puts the token into the store and
  // takes it out of the file. The final load therefore gets it from the credential.
  credentials().fail_writes(false);
  EXPECT_EQ(status_text(cloud_account()), R"({"loggedIn":true,"user":{"id":3,"name":"甲","phone":"","email":""}})");
  EXPECT_EQ(stored_token(), "clear-token");
  EXPECT_EQ(account_file_text().find("clear-token"), std::string::npos);
  EXPECT_EQ(load_account().token, "clear-token");
}

// Without a credential store a clear-text token stays in the file it was
// found in, which the read narrows to the user; it is written nowhere else.
TEST_F(AccountStore, AClearTextTokenThatCannotBeMovedIsReadableByTheUserOnly) {
  if (platform::os_name() == "windows") GTEST_SKIP() << "Windows keeps the folder's access rules";
  write_account_file(R"({"token":"clear-token","user":{"id":3}})");
  // Starts wider than the expected owner read and write, so the check proves that the load changed
  // the mode.
  std::filesystem::permissions(account_file_path(), std::filesystem::perms(0644));
  credentials().fail_writes(true);
  EXPECT_EQ(load_account().token, "clear-token");
  EXPECT_EQ(std::filesystem::status(account_file_path()).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  // Looks at the neighbours too, such as a temporary or backup copy left beside the account file.
  for (const auto& entry : std::filesystem::directory_iterator(account_file_path().parent_path())) {
    if (entry.path() == account_file_path()) continue;
    EXPECT_EQ(read_file(entry.path()).value_or("").find("clear-token"), std::string::npos) << entry.path();
  }
}

TEST_F(AccountStore, SavesTheTokenAsACredentialAndTheUserAsPrettyJson) {
  ASSERT_TRUE(save_account({"tok", {7, "名", "138", "a@b.c"}}));
  EXPECT_EQ(stored_token(), "tok");
  EXPECT_EQ(account_file_path(), home_.roaming() / "ks-builder" / "account.json");
  // The token member stays in the file but is empty; its real value is in the credential store.
  EXPECT_EQ(account_file_text(),
            "{\n  \"token\": \"\",\n  \"user\": {\n    \"id\": 7,\n    \"name\": \"名\",\n    \"phone\": \"138\",\n"
            "    \"email\": \"a@b.c\"\n  }\n}");

  // An empty token removes the credential.
  ASSERT_TRUE(save_account({"", {7}}));
  EXPECT_EQ(stored_token(), std::nullopt);
}

TEST_F(AccountStore, WritesNothingWhenTheCredentialStoreRefuses) {
  credentials().fail_writes(true);
  const auto saved = save_account({"tok", {7}});
  ASSERT_FALSE(saved);
  EXPECT_TRUE(saved.error().starts_with("保存登录信息失败: ")) << saved.error();
  EXPECT_FALSE(std::filesystem::exists(account_file_path()));
}

TEST_F(AccountStore, ARecordThatCannotBeWrittenLeavesTheStoredTokenAlone) {
  ASSERT_TRUE(save_account({"tok", {7}}));
  // The byte \xff is not valid UTF-8, so this user cannot be written as JSON. The old pair must
  // survive whole: a stored "tok-2" beside user 7 would join one account's token to another's
  // user.
  const auto saved = save_account({"tok-2", {8, "\xff"}});
  ASSERT_FALSE(saved);
  EXPECT_TRUE(saved.error().starts_with("保存登录信息失败: ")) << saved.error();
  EXPECT_EQ(stored_token(), "tok");
  EXPECT_EQ(load_account().user.id, 7u);
}

TEST_F(AccountStore, PassesOnTheFileWritersMessage) {
  // A plain file now sits on the folder's path, so creating the folder fails. That message arrives
  // as it is, without the prefix that other failed saves carry.
  ASSERT_TRUE(write_file(account_file_path().parent_path(), "a file where the folder should be"));
  const auto saved = save_account({"tok", {7}});
  ASSERT_FALSE(saved);
  EXPECT_TRUE(saved.error().starts_with("创建目录失败 ")) << saved.error();
}

TEST_F(AccountStore, LogoutRemovesFileAndCredentialAndNeverFails) {
  cloud_logout();  // nothing stored
  ASSERT_TRUE(save_account({"tok", {7}}));
  cloud_logout();
  EXPECT_FALSE(std::filesystem::exists(account_file_path()));
  EXPECT_EQ(stored_token(), std::nullopt);
  EXPECT_EQ(status_text(cloud_account()), kSignedOut);
}

using AccountConcurrency = AccountFixture;

TEST_F(AccountConcurrency, ConcurrentSavesKeepEachTokenWithItsUser) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 20;
  std::vector<std::thread> threads;
  for (int i = 1; i <= kThreads; ++i) {
    threads.emplace_back([i] {
      for (int round = 0; round < kRounds; ++round) {
        ASSERT_TRUE(save_account({"tok-" + std::to_string(i), {static_cast<std::uint64_t>(i)}}));
        // Another thread may have saved in between, so the loaded token is compared with the
        // loaded user and not with i. Token "tok-3" beside user 5 would mean that two saves were
        // mixed.
        const Account seen = load_account();
        EXPECT_EQ(seen.token, "tok-" + std::to_string(seen.user.id));
      }
    });
  }
  for (auto& thread : threads) thread.join();
  const Account last = load_account();
  EXPECT_EQ(last.token, "tok-" + std::to_string(last.user.id));
}

}  // namespace
}  // namespace ks::account
