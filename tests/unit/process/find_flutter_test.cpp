/*
 * Runs find_flutter against fake SDK folders in a private home and checks the command it finds or
 * the message it gives. Each parameterized case saves a flutterPath setting, points PATH at a
 * folder with its own fake flutter, and then looks. A usable setting wins, a blank one falls back
 * to the search path, and a wrong one is an error even though the search path could answer. PATH
 * belongs to the whole process, so the fixture saves it and puts it back.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "platform/environment.h"
#include "process/flutter_locator.h"
#include "process/tool_command.h"
#include "settings/settings.h"
#include "support/temp_home.h"

namespace ks {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

struct FlutterCase {
  const char* name;
  std::string flutter_path;  // "{home}" stands for the home folder
  std::string expected;      // a path under home, or the whole message ("{home}" replaced too)
  bool expect_found;
};

// Replaces every marker, searching again from the start after each one: with home /tmp/h,
// "{home}/sdk" becomes "/tmp/h/sdk". The home path must not contain the marker itself, or the loop
// would never end.
std::string expand(std::string text, const fs::path& home) {
  const std::string marker = "{home}";
  for (std::size_t pos = text.find(marker); pos != std::string::npos; pos = text.find(marker)) {
    text.replace(pos, marker.size(), home.string());
  }
  return text;
}

// Fake SDK layouts under a private home, and a tool search path that holds
// only the folder "onpath" with its own flutter.
class FindFlutter : public testing::TestWithParam<FlutterCase> {
 protected:
  void SetUp() override {
    const std::string flutter = executable_name("flutter.bat");
    for (const fs::path& file :
         {fs::path("sdk") / "bin" / flutter, fs::path("flat") / flutter, fs::path("direct") / "my-flutter",
          fs::path("binfolder") / flutter, fs::path("onpath") / flutter}) {
      fs::create_directories(home() / file.parent_path());
      std::ofstream(home() / file) << "#!/bin/sh\n";
      fs::permissions(home() / file, fs::perms::owner_all);
    }
    // A folder that bears the command's name, in the place where an SDK keeps the command. A
    // lookup that asked only whether the path exists would stop here instead of going on to the
    // real file directly in binfolder.
    fs::create_directories(home() / "binfolder" / "bin" / flutter);
    fs::create_directories(home() / "empty");
    saved_path_ = platform::env_get("PATH");
  }
  void TearDown() override {
    // The refresh has to follow the change of PATH, so that later tests do not look in this test's
    // folders.
    if (saved_path_) platform::env_set("PATH", *saved_path_);
    refresh_tool_path();
  }
  void use_search_path(const fs::path& folder) {
    platform::env_set("PATH", folder.string());
    refresh_tool_path();
  }
  const fs::path& home() const { return home_.path(); }

  test::TempHome home_;
  test::ScopedCredentialStore credentials_;
  std::optional<std::string> saved_path_;
};

TEST_P(FindFlutter, UsesTheSettingOrElseTheSearchPath) {
  const auto& c = GetParam();
  use_search_path(home() / "onpath");
  Settings settings;
  settings.flutterPath = expand(c.flutter_path, home());
  ASSERT_TRUE(save_settings(settings).has_value());

  const auto found = find_flutter();
  if (c.expect_found) {
    ASSERT_TRUE(found.has_value()) << found.error();
    // A found path is written relative to home and has no marker, so expand leaves it as it is.
    EXPECT_EQ(*found, home() / expand(c.expected, home()));
  } else {
    ASSERT_FALSE(found.has_value()) << *found;
    EXPECT_EQ(found.error(), expand(c.expected, home()));
  }
}

#ifdef _WIN32
// A macro rather than a constant, because the cases join it to the string literals beside it.
#define FLUTTER "flutter.bat"
#else
#define FLUTTER "flutter"
#endif

// The blank cases include U+3000, the ideographic space, so trimming ASCII blanks alone would fail
// them. The s suffix keeps the text after the NUL, where a plain literal would be cut short.
INSTANTIATE_TEST_SUITE_P(
    Cases, FindFlutter,
    testing::Values(FlutterCase{"sdk_folder", "{home}/sdk", "sdk/bin/" FLUTTER, true},
                    FlutterCase{"command_directly_in_folder", "{home}/flat", "flat/" FLUTTER, true},
                    FlutterCase{"the_command_itself", "{home}/direct/my-flutter", "direct/my-flutter", true},
                    FlutterCase{"blanks_trimmed", " \t{home}/sdk\u3000", "sdk/bin/" FLUTTER, true},
                    FlutterCase{"folder_named_like_the_command_skipped", "{home}/binfolder", "binfolder/" FLUTTER,
                                true},
                    FlutterCase{"empty_setting_uses_search_path", "", "onpath/" FLUTTER, true},
                    FlutterCase{"blank_setting_uses_search_path", " \u3000", "onpath/" FLUTTER, true},
                    FlutterCase{"invalid_folder_ignores_search_path", " {home}/empty ",
                                "设置中的 Flutter 路径无效: {home}/empty", false},
                    FlutterCase{"missing_folder", "{home}/nowhere", "设置中的 Flutter 路径无效: {home}/nowhere", false},
                    // The part before the NUL is the command itself; the system would stop reading there.
                    FlutterCase{"nul_inside_path", "{home}/direct/my-flutter\0/x"s,
                                "设置中的 Flutter 路径无效: {home}/direct/my-flutter\0/x"s, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FindFlutter, NothingOnTheSearchPathGivesTheSetupMessage) {
  use_search_path(home() / "empty");
  const auto found = find_flutter();
  ASSERT_FALSE(found.has_value());
  EXPECT_EQ(found.error(), "未找到 Flutter SDK，请在「设置」中指定 Flutter 路径");
}

}  // namespace
}  // namespace ks
