/*
 * Exercises credential storage through one read, write and remove interface, backed by the
 * system's store or by one in memory. A read ends in a value, in nothing stored or in an error,
 * and the tests keep the last two apart. The system tests touch a real keyring and run only when
 * KS_TEST_SESSION is 1, while the memory store fails on request. The last tests check that the
 * scoped credential store and the temporary home undo their changes on leaving scope.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "platform/credentials.h"
#include "platform/environment.h"
#include "support/memory_credential_store.h"
#include "support/temp_home.h"

namespace ks::platform {
namespace {

using Found = std::optional<std::string>;

// What a read found; a read error fails the test and reads as "<error>".
Found found(const std::expected<Found, std::string>& read) {
  // An ASSERT cannot stand in a function that returns a value, so the check goes on and the
  // placeholder is returned. The streamed error is evaluated only when the check fails.
  EXPECT_TRUE(read.has_value()) << read.error();
  return read ? *read : Found("<error>");
}

// The system's store: the Secret Service, which runs only inside
// scripts/test-session, or the Windows Credential Manager.
class SystemCredentialStore : public testing::Test {
 protected:
  void SetUp() override {
    // The skip returns from SetUp with target_ still empty. TearDown runs even so, and its check
    // for an empty name keeps it off the store.
    if (env_get("KS_TEST_SESSION") != "1") GTEST_SKIP() << "needs scripts/test-session (private keyring)";
    // Two random numbers keep runs that share a keyring from meeting under one name.
    target_ =
        "ks-builder/test-" + std::to_string(std::random_device{}()) + "-" + std::to_string(std::random_device{}());
  }
  void TearDown() override {
    // Runs after a failed assertion too, so the entry does not stay in the keyring. The result is
    // dropped because the test may have removed it already.
    if (!target_.empty()) (void)store_->remove(target_);
  }

  std::shared_ptr<CredentialStore> store_ = system_credential_store();
  std::string target_;
};

TEST_F(SystemCredentialStore, WritesReadsReplacesAndRemoves) {
  EXPECT_EQ(found(store_->read(target_)), Found());

  ASSERT_TRUE(store_->write(target_, "sk-第一个 secret"));
  EXPECT_EQ(found(store_->read(target_)), Found("sk-第一个 secret"));

  ASSERT_TRUE(store_->write(target_, "second"));
  EXPECT_EQ(found(store_->read(target_)), Found("second"));

  ASSERT_TRUE(store_->remove(target_));
  EXPECT_EQ(found(store_->read(target_)), Found());
  EXPECT_TRUE(store_->remove(target_)) << "removing what is gone still succeeds";
}

TEST_F(SystemCredentialStore, KeepsTargetsApart) {
  // This name begins with the first one, so a lookup or removal by prefix would mix up the two.
  const std::string other = target_ + "-other";
  ASSERT_TRUE(store_->write(target_, "one"));
  ASSERT_TRUE(store_->write(other, "two"));
  EXPECT_EQ(found(store_->read(target_)), Found("one"));
  EXPECT_EQ(found(store_->read(other)), Found("two"));
  ASSERT_TRUE(store_->remove(other));
  EXPECT_EQ(found(store_->read(target_)), Found("one"));
}

TEST(MemoryCredentialStore, FailsReadsOnRequest) {
  test::MemoryCredentialStore store;
  ASSERT_TRUE(store.write("t", "v"));
  store.fail_reads(true);
  EXPECT_FALSE(store.read("t").has_value()) << "an error, not 'not found'";
  // Only reads fail here: the write goes through, as the later read of "w" proves.
  EXPECT_TRUE(store.write("t", "w"));
  store.fail_reads(false);
  EXPECT_EQ(found(store.read("t")), Found("w"));
}

TEST(MemoryCredentialStore, FailsWritesAndRemovalsOnRequest) {
  test::MemoryCredentialStore store;
  ASSERT_TRUE(store.write("t", "v"));
  store.fail_writes(true);
  EXPECT_FALSE(store.write("t", "w").has_value());
  EXPECT_FALSE(store.remove("t").has_value());
  // A refused write or removal must leave the old value in place.
  EXPECT_EQ(found(store.read("t")), Found("v"));
  EXPECT_EQ(store.peek("t"), Found("v"));
  store.fail_writes(false);
  EXPECT_TRUE(store.remove("t"));
  EXPECT_EQ(found(store.read("t")), Found());
}

TEST(ScopedCredentialStore, InstallsTheMemoryStoreAndRestoresTheSystemStore) {
  // Stores are compared by address, which shows which object is installed rather than that two
  // behave alike.
  CredentialStore* const system = system_credential_store().get();
  EXPECT_EQ(&credential_store(), system);
  {
    test::ScopedCredentialStore scoped;
    EXPECT_EQ(&credential_store(), &scoped.store());
    ASSERT_TRUE(credential_store().write("ks-builder/x", "v"));
    EXPECT_EQ(scoped.store().peek("ks-builder/x"), Found("v"));
  }
  EXPECT_EQ(&credential_store(), system);
}

TEST(TempHome, PointsTheFoldersIntoItAndRestoresThem) {
  const auto home_before = env_get("HOME");
  const auto config_before = env_get("XDG_CONFIG_HOME");
  // Declared outside the block because the home is gone by the time its folder is checked.
  std::filesystem::path folder;
  {
    test::TempHome home;
    folder = home.path();
    EXPECT_TRUE(std::filesystem::is_directory(home.roaming()));
    EXPECT_TRUE(std::filesystem::is_directory(home.local()));
    EXPECT_EQ(env_get("HOME"), home.path().string());
    EXPECT_EQ(env_get("XDG_CONFIG_HOME"), home.roaming().string());
    EXPECT_EQ(env_get("XDG_DATA_HOME"), home.local().string());
  }
  EXPECT_EQ(env_get("HOME"), home_before);
  EXPECT_EQ(env_get("XDG_CONFIG_HOME"), config_before);
  EXPECT_FALSE(std::filesystem::exists(folder));
}

}  // namespace
}  // namespace ks::platform
