/*
 * Checks that apply_mirror_env overrides the values a prepared command already carries instead of
 * only filling in absent ones.
 */
#include <gtest/gtest.h>

#include "process/tool_command.h"
#include "setup/user_env.h"
#include "setup_home.h"

namespace ks {
namespace {

TEST(MirrorEnv, ReplacesInheritedValues) {
  test::SetupHome home;
  home.env().set("KS_PUB_MIRROR", "https://pub.example");
  home.env().set("KS_FLUTTER_STORAGE_MIRROR", "https://storage.example");
  PreparedCommand command = tool_command("flutter");
  command.set_env("PUB_HOSTED_URL", "inherited");
  apply_mirror_env(command);
  // Keeps the last match, so a name listed twice in command.env gives its later entry and an
  // absent name gives an empty string.
  const auto value = [&](const std::string& name) {
    std::string last;
    for (const auto& [key, v] : command.env)
      if (key == name) last = v;
    return last;
  };
  EXPECT_EQ(value("PUB_HOSTED_URL"), "https://pub.example");
  EXPECT_EQ(value("FLUTTER_STORAGE_BASE_URL"), "https://storage.example");
}

}  // namespace
}  // namespace ks
