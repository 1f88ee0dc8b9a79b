// The environment and the user's folders, on every system the tests run on.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "platform/environment.h"
#include "platform/known_folders.h"

namespace ks::platform {
namespace {

namespace fs = std::filesystem;

TEST(Environment, SetsReadsListsAndRemovesAVariable) {
  const std::string value = "路径;C:\\Program Files\\x";
  env_set("KS_PLATFORM_TEST_VALUE", value);
  EXPECT_EQ(env_get("KS_PLATFORM_TEST_VALUE"), value);
  // The lower-case spelling finds the variable exactly where the platform's names ignore case;
  // elsewhere it names another variable, which is not set.
  EXPECT_EQ(env_get("ks_platform_test_value").has_value(), kEnvNames == EnvNames::ignore_case);
  const auto snapshot = env_snapshot();
  EXPECT_TRUE(std::ranges::any_of(
      snapshot, [&](const auto& v) { return v.first == "KS_PLATFORM_TEST_VALUE" && v.second == value; }));
  // An empty value is still a set variable: the read gives an empty string, and only after
  // env_unset does it give nullopt.
  env_set("KS_PLATFORM_TEST_VALUE", "");
  EXPECT_EQ(env_get("KS_PLATFORM_TEST_VALUE"), "");
  env_unset("KS_PLATFORM_TEST_VALUE");
  EXPECT_EQ(env_get("KS_PLATFORM_TEST_VALUE"), std::nullopt);
}

TEST(KnownFolder, IsAnAbsolutePath) {
  for (const KnownFolder folder : {KnownFolder::roaming_app_data, KnownFolder::local_app_data, KnownFolder::profile}) {
    const auto path = known_folder(folder);
#ifdef _WIN32
    ASSERT_TRUE(path.has_value());
    EXPECT_TRUE(fs::is_directory(*path)) << path->string();
#endif
    // Outside Windows a folder may have no answer, so just a returned path is held to being
    // absolute.
    if (path) EXPECT_TRUE(path->is_absolute()) << path->string();
  }
}

TEST(TemporaryAndOwnFolders, Exist) {
  // value() throws on a failed lookup, which gtest reports as a failure of this test.
  EXPECT_TRUE(fs::is_directory(temp_folder().value()));
  EXPECT_TRUE(fs::is_directory(executable_folder()));
  EXPECT_TRUE(windows_root().is_absolute());
}

}  // namespace
}  // namespace ks::platform
