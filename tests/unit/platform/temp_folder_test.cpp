// The user's own temporary folder on Linux: a folder under TMPDIR that this
// user owns and no one else can enter (Windows' temporary folder is the
// user's own by the system).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/known_folders.h"
#include "support/scoped_env.h"
#include "support/temp_home.h"

namespace ks::platform {
namespace {

namespace fs = std::filesystem;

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
  const fs::path folder = temp_folder().value();
  EXPECT_EQ(folder, usual_folder());
  EXPECT_TRUE(is_private_to_us(folder));
  EXPECT_EQ(temp_folder().value(), folder);
}

TEST_F(TempFolder, AvoidsAFolderOthersCanEnter) {
  fs::create_directory(usual_folder());
  fs::permissions(usual_folder(), fs::perms::owner_all | fs::perms::group_all | fs::perms::others_all);
  const fs::path folder = temp_folder().value();
  EXPECT_NE(folder, usual_folder());
  EXPECT_TRUE(is_private_to_us(folder));
}

TEST_F(TempFolder, AvoidsALinkInItsPlace) {
  const fs::path elsewhere = home_.path() / "elsewhere";
  fs::create_directory(elsewhere);
  fs::permissions(elsewhere, fs::perms::owner_all);
  fs::create_directory_symlink(elsewhere, usual_folder());
  const fs::path folder = temp_folder().value();
  EXPECT_NE(folder, usual_folder());
  EXPECT_TRUE(is_private_to_us(folder));
}

// The folder is checked each time it is used, not once per process.
TEST_F(TempFolder, ChecksItsFolderAtEveryUse) {
  fs::create_directory(usual_folder());
  fs::permissions(usual_folder(), fs::perms::all);
  const fs::path first = temp_folder().value();
  ASSERT_TRUE(is_private_to_us(first));
  EXPECT_EQ(temp_folder().value(), first);

  fs::permissions(first, fs::perms::all);
  const fs::path second = temp_folder().value();
  EXPECT_NE(second, first);
  EXPECT_TRUE(is_private_to_us(second));
}

}  // namespace
}  // namespace ks::platform
