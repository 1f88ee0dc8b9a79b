/*
 * Checks where the platform layer finds the user's folders, the system root, the running program's
 * folder and the temporary folder. Most of these can depend on environment variables, so the tests
 * change those through ScopedEnv and pick the expected answer by system. The table of user folders
 * runs everywhere: on Linux each row states the result, on Windows the result must equal what the
 * system said before the row's values were set.
 */
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <optional>
#include <string>

#include "platform/files.h"
#include "platform/folder_identity.h"
#include "platform/host_system.h"
#include "platform/known_folders.h"
#include "support/scoped_env.h"
#include "support/temp_home.h"
#include "util/files.h"
#include "util/path_text.h"

namespace ks::platform {
namespace {

namespace fs = std::filesystem;
using Value = std::optional<std::string>;

struct FolderCase {
  const char* name;
  // No value means the variable is unset, while "" means set but empty; the table tries both.
  Value home, config_home, data_home;
  Value roaming, local, profile;
};
void PrintTo(const FolderCase& c, std::ostream* out) { *out << c.name; }

// Keeps a missing folder missing instead of turning it into an empty path.
std::optional<fs::path> as_path(const Value& value) {
  if (!value) return std::nullopt;
  return fs::path(*value);
}

using Folders = std::array<std::optional<fs::path>, 3>;

// The order roaming, local, profile must match the one in expected(), since the arrays are
// compared place by place.
Folders known_folders() {
  return {known_folder(KnownFolder::roaming_app_data), known_folder(KnownFolder::local_app_data),
          known_folder(KnownFolder::profile)};
}

// Linux follows HOME and the XDG variables; Windows asks the system, whatever
// those variables say.
class KnownFolders : public testing::TestWithParam<FolderCase> {
 protected:
  Folders expected(const FolderCase& c) {
    if (os_name() == "linux") return {as_path(c.roaming), as_path(c.local), as_path(c.profile)};
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"}) env_.unset(name);
    return known_folders();
  }

  test::ScopedEnv env_;
};

TEST_P(KnownFolders, FollowTheXdgRulesOnLinuxOnly) {
  const FolderCase& c = GetParam();
  // Must come before the variables are set: on Windows expected() clears them and takes the
  // system's answer as the baseline.
  const Folders wanted = expected(c);
  // Variables without a value are unset, so the real HOME of whoever runs the tests cannot leak
  // into a row such as NothingSet.
  env_.set_or_unset("HOME", c.home);
  env_.set_or_unset("XDG_CONFIG_HOME", c.config_home);
  env_.set_or_unset("XDG_DATA_HOME", c.data_home);
  EXPECT_EQ(known_folders(), wanted);
}

// An XDG value counts only when it is an absolute path: both "" and "rel/c" fall back to
// /h/.config. An empty HOME counts as unset. Without HOME, /c and /d still serve, but there is no
// profile folder.
INSTANTIATE_TEST_SUITE_P(
    Table, KnownFolders,
    testing::Values(FolderCase{"HomeOnly", "/h", {}, {}, "/h/.config", "/h/.local/share", "/h"},
                    FolderCase{"XdgSet", "/h", "/c", "/d", "/c", "/d", "/h"},
                    FolderCase{"XdgEmpty", "/h", "", "", "/h/.config", "/h/.local/share", "/h"},
                    FolderCase{"XdgRelativeIgnored", "/h", "rel/c", "rel/d", "/h/.config", "/h/.local/share", "/h"},
                    FolderCase{"NothingSet", {}, {}, {}, {}, {}, {}}, FolderCase{"EmptyHome", "", {}, {}, {}, {}, {}},
                    FolderCase{"XdgWithoutHome", {}, "/c", "/d", "/c", "/d", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// On Windows it is always the system drive's root.
TEST(WindowsRoot, ComesFromTheVariableElseTheFileSystemRoot) {
  const bool on_linux = os_name() == "linux";
  const fs::path root = on_linux ? fs::path("/") : fs::path(L"C:\\");
  test::TempHome home;
  test::ScopedEnv env;
  env.unset("KS_WINDOWS_ROOT");
  EXPECT_EQ(windows_root(), root);
  // An empty value counts as unset, so the root stays the default.
  env.set("KS_WINDOWS_ROOT", "");
  EXPECT_EQ(windows_root(), root);
  env.set("KS_WINDOWS_ROOT", home.path().string());
  EXPECT_EQ(windows_root(), on_linux ? home.path() : root);
}

TEST(ExecutableFolder, HoldsTheRunningProgram) {
  // Ties the test to the name of its own program: if test_platform is renamed, this line must
  // follow.
  EXPECT_TRUE(fs::is_regular_file(executable_folder() / executable_name("test_platform.exe")));
}

// The temporary folder as the variables name it; one that cannot be had is
// an error, never an empty path that would put temporary files into the
// working folder: on Windows one past MAX_PATH (260 characters, which
// GetTempPathW cannot answer), everywhere one under a file.
TEST(TempFolderVariables, GiveTheFolderOrAnError) {
  test::TempHome home;
  test::ScopedEnv env;
  const auto point_to = [&](const fs::path& base) {
    for (const char* name : {"TMPDIR", "TMP", "TEMP"}) env.set(name, display_path(base));
  };
  // Each name stays below the usual limit of 255 for a single name; it is the two together, with
  // the home's path in front, that make the whole path long.
  const fs::path deep = home.path() / std::string(120, 'a') / std::string(120, 'b') / "临时";
  ASSERT_FALSE(create_folders(deep));
  point_to(deep);
  const auto long_folder = temp_folder();
  if (os_name() == "windows") {
    EXPECT_FALSE(long_folder) << display_path(*long_folder);
  } else {
    ASSERT_TRUE(long_folder) << long_folder.error().message();
    EXPECT_TRUE(is_within_folder(*long_folder, deep)) << display_path(*long_folder);
  }
  fs::create_directories(home.path() / "temp");
  point_to(home.path() / "temp");
  // A short folder works on Windows too, so the refusal above is due to the length.
  EXPECT_TRUE(is_within_folder(temp_folder().value(), home.path() / "temp"));

  std::ofstream(home.path() / "file") << "not a folder";
  // Nothing can exist or be created below a regular file, so this fails on each system.
  point_to(home.path() / "file" / "sub");
  EXPECT_FALSE(temp_folder());
  // The same failure, now with a message for the user. Only its fixed beginning is compared.
  const auto message = temporary_folder();
  ASSERT_FALSE(message);
  EXPECT_TRUE(message.error().starts_with("无法取得临时文件夹: ")) << message.error();
}

}  // namespace
}  // namespace ks::platform
