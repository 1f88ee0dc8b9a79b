// The user's permanent environment, on every system the tests run on.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "platform/user_environment.h"
#include "support/temp_home.h"

namespace ks::platform {
namespace {

// The stored value; a read error fails the test.
std::optional<std::string> stored(const std::string& name) {
  auto got = user_env_get(name);
  EXPECT_TRUE(got.has_value()) << got.error().message();
  return got ? *got : std::nullopt;
}

TEST(UserEnvironment, StoresReplacesAndReadsVariables) {
  test::TempHome home;  // Linux: the stand-in file lives in this home
  const std::string name = "KS_TEST_" + std::to_string(std::random_device{}());
  EXPECT_EQ(stored(name), std::optional<std::string>());
  ASSERT_TRUE(user_env_set(name, R"(C:\Users\O'Brien\jdk;名字 %HOME%)"));
  ASSERT_TRUE(user_env_set(name + "_OTHER", "x=y"));
  EXPECT_EQ(stored(name), R"(C:\Users\O'Brien\jdk;名字 %HOME%)");
  ASSERT_TRUE(user_env_set(name, "second"));
  EXPECT_EQ(stored(name), "second");
  EXPECT_EQ(stored(name + "_OTHER"), "x=y");
}

TEST(UserEnvironment, RefusesWhatCannotBeStoredAsOneVariable) {
  test::TempHome home;
  for (const auto& [name, value] : std::initializer_list<std::pair<std::string, std::string>>{
           {"", "v"}, {"A=B", "v"}, {"KS_LINE", "a\nb"}, {"KS_CR", "a\rb"}, {"KS_NUL", std::string("a\0b", 3)}}) {
    EXPECT_TRUE(user_env_set(name, value).error() == std::errc::invalid_argument) << name;
  }
}

}  // namespace
}  // namespace ks::platform
