/*
 * Checks that set_user_env changes two places: the variables of the running process, read back
 * with env_get, and the user's stored environment, read back with user_env_get. The process PATH
 * is joined with colons and the stored Path with semicolons, so the same folders give different
 * strings. Each test creates its SetupHome first, because that replaces the process variables.
 */
#include "setup/user_env.h"

#include <gtest/gtest.h>

#include "platform/environment.h"
#include "platform/user_environment.h"
#include "setup_home.h"

namespace ks {
namespace {

namespace fs = std::filesystem;

TEST(SetUserEnv, ChangesTheProgramAndTheUsersEnvironment) {
  test::SetupHome home;
  // Taken before the call, because the expected PATH is the two new folders followed by this
  // earlier value.
  const std::string old_path = platform::env_get("PATH").value();
  ASSERT_TRUE(platform::user_env_set("Path", "/OLD/BIN;/keep"));
  ASSERT_TRUE(platform::user_env_set("OTHER", "1"));

  ASSERT_TRUE(set_user_env({{"JAVA_HOME", "/u/O'Brien/jdk"}, {"CMD", "$(rm -rf x)"}},
                           {fs::path("/new/bin"), fs::path("/old/bin")})
                  .has_value());
  EXPECT_EQ(platform::env_get("JAVA_HOME"), "/u/O'Brien/jdk");
  // CMD reaches the stored environment but not the process, while JAVA_HOME reaches both.
  EXPECT_FALSE(platform::env_get("CMD").has_value());
  EXPECT_EQ(platform::env_get("PATH"), "/new/bin:/old/bin:" + old_path);

  EXPECT_EQ(platform::user_env_get("JAVA_HOME").value(), "/u/O'Brien/jdk");
  EXPECT_EQ(platform::user_env_get("CMD").value(), "$(rm -rf x)");
  EXPECT_EQ(platform::user_env_get("OTHER").value(), "1");
  // Already there in another letter case: not added again.
  EXPECT_EQ(platform::user_env_get("Path").value(), "/new/bin;/OLD/BIN;/keep");
}

TEST(SetUserEnv, EmptyUserPathBecomesTheFolder) {
  test::SetupHome home;
  ASSERT_TRUE(set_user_env({}, {fs::path("/only")}).has_value());
  EXPECT_EQ(platform::user_env_get("Path").value(), "/only");
}

TEST(SetUserEnv, NeverPutsAnEmptyEntryOnTheSearchPath) {
  for (const char* own : {static_cast<const char*>(""), static_cast<const char*>(nullptr)}) {
    test::SetupHome home;
    if (own) {
      home.env().set("PATH", own);
    } else {
      home.env().unset("PATH");
    }
    ASSERT_TRUE(set_user_env({}, {fs::path("/a"), fs::path("/b")}).has_value());
    EXPECT_EQ(platform::env_get("PATH"), "/a:/b") << (own ? "empty" : "unset");
    // The stored order is the reverse of the process order: the folder given last stands first.
    EXPECT_EQ(platform::user_env_get("Path").value(), "/b;/a");
  }
}

}  // namespace
}  // namespace ks
