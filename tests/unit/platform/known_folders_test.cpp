#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "platform/known_folders.h"
#include "support/scoped_env.h"
#include "support/temp_home.h"

namespace ks::platform {
namespace {

namespace fs = std::filesystem;
using Value = std::optional<std::string>;

struct FolderCase {
  const char* name;
  Value home, config_home, data_home;
  Value roaming, local, profile;
};
void PrintTo(const FolderCase& c, std::ostream* out) { *out << c.name; }

std::optional<fs::path> as_path(const Value& value) {
  if (!value) return std::nullopt;
  return fs::path(*value);
}

class KnownFolders : public testing::TestWithParam<FolderCase> {
 protected:
  test::ScopedEnv env_;
};

TEST_P(KnownFolders, FollowTheXdgRules) {
  const FolderCase& c = GetParam();
  env_.set_or_unset("HOME", c.home);
  env_.set_or_unset("XDG_CONFIG_HOME", c.config_home);
  env_.set_or_unset("XDG_DATA_HOME", c.data_home);
  EXPECT_EQ(known_folder(KnownFolder::roaming_app_data), as_path(c.roaming));
  EXPECT_EQ(known_folder(KnownFolder::local_app_data), as_path(c.local));
  EXPECT_EQ(known_folder(KnownFolder::profile), as_path(c.profile));
}

INSTANTIATE_TEST_SUITE_P(
    Table, KnownFolders,
    testing::Values(
        FolderCase{"HomeOnly", "/h", {}, {}, "/h/.config", "/h/.local/share", "/h"},
        FolderCase{"XdgSet", "/h", "/c", "/d", "/c", "/d", "/h"},
        FolderCase{"XdgEmpty", "/h", "", "", "/h/.config", "/h/.local/share", "/h"},
        FolderCase{"XdgRelativeIgnored", "/h", "rel/c", "rel/d", "/h/.config", "/h/.local/share", "/h"},
        FolderCase{"NothingSet", {}, {}, {}, {}, {}, {}},
        FolderCase{"EmptyHome", "", {}, {}, {}, {}, {}},
        FolderCase{"XdgWithoutHome", {}, "/c", "/d", "/c", "/d", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WindowsRoot, ComesFromTheVariableElseTheFileSystemRoot) {
  test::TempHome home;
  test::ScopedEnv env;
  env.unset("KS_WINDOWS_ROOT");
  EXPECT_EQ(windows_root(), fs::path("/"));
  env.set("KS_WINDOWS_ROOT", "");
  EXPECT_EQ(windows_root(), fs::path("/"));
  env.set("KS_WINDOWS_ROOT", home.path().string());
  EXPECT_EQ(windows_root(), home.path());
}

bool is_private_to_us(const fs::path& folder) {
  struct stat info {};
  return ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid() &&
         (info.st_mode & 077) == 0;
}

class TempFolder : public testing::Test {
 protected:
  void SetUp() override { env_.set("TMPDIR", home_.path().string()); }

  fs::path usual_folder() const { return home_.path() / ("ks-builder-" + std::to_string(::getuid())); }

  test::TempHome home_;
  test::ScopedEnv env_;
};

TEST_F(TempFolder, IsThisUsersOwnPrivateFolder) {
  const fs::path folder = temp_folder();
  EXPECT_EQ(folder, usual_folder());
  EXPECT_TRUE(is_private_to_us(folder));
  EXPECT_EQ(temp_folder(), folder);
}

TEST_F(TempFolder, AvoidsAFolderOthersCanEnter) {
  fs::create_directory(usual_folder());
  fs::permissions(usual_folder(), fs::perms::owner_all | fs::perms::group_all | fs::perms::others_all);
  const fs::path folder = temp_folder();
  EXPECT_NE(folder, usual_folder());
  EXPECT_TRUE(is_private_to_us(folder));
}

TEST_F(TempFolder, AvoidsALinkInItsPlace) {
  const fs::path elsewhere = home_.path() / "elsewhere";
  fs::create_directory(elsewhere);
  fs::permissions(elsewhere, fs::perms::owner_all);
  fs::create_directory_symlink(elsewhere, usual_folder());
  const fs::path folder = temp_folder();
  EXPECT_NE(folder, usual_folder());
  EXPECT_TRUE(is_private_to_us(folder));
}

// The folder is checked each time it is used, not once per process.
TEST_F(TempFolder, ChecksItsFolderAtEveryUse) {
  fs::create_directory(usual_folder());
  fs::permissions(usual_folder(), fs::perms::all);
  const fs::path first = temp_folder();
  ASSERT_TRUE(is_private_to_us(first));
  EXPECT_EQ(temp_folder(), first);

  fs::permissions(first, fs::perms::all);
  const fs::path second = temp_folder();
  EXPECT_NE(second, first);
  EXPECT_TRUE(is_private_to_us(second));
}

TEST(ExecutableFolder, HoldsTheRunningProgram) {
  EXPECT_TRUE(fs::is_regular_file(executable_folder() / "test_platform"));
}

}  // namespace
}  // namespace ks::platform
