// Whole-file writes: atomic replacement, confinement to a folder through
// real links on disk, the permission bits of secrets, quiet removal.
#include "util/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "temp_folder.h"
#include "unit/project/scratch_project.h"

namespace ks {
namespace {

namespace fs = std::filesystem;
using test::ScratchProject;
using test::TempFolder;

using WriteFile = TempFolder;

TEST_F(WriteFile, CreatesMissingFoldersAndReplacesLongerContents) {
  const auto path = root_ / "a" / "b" / "c.txt";
  ASSERT_TRUE(write_file(path, "a much longer first version").has_value());
  ASSERT_TRUE(write_file(path, "short").has_value());
  EXPECT_EQ(contents(path), "short");
  // Only the file itself is left: no temporary file beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(path.parent_path()), {}), 1);
}

TEST_F(WriteFile, ParentThatIsAFileGivesTheFolderMessage) {
  put(root_ / "file", "x");
  const auto target = root_ / "file" / "sub" / "a.txt";
  const auto written = write_file(target, "data");
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error(), "创建目录失败 " + (root_ / "file" / "sub").string() + ": Not a directory (os error 20)");
}

TEST_F(WriteFile, TargetThatIsAFolderGivesTheWriteMessageAndLeavesNothingBehind) {
  fs::create_directories(root_ / "dir.txt");
  const auto written = write_file(root_ / "dir.txt", "data");
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error(), "写入失败 " + (root_ / "dir.txt").string() + ": Is a directory (os error 21)");
  EXPECT_TRUE(fs::is_empty(root_ / "dir.txt"));
  EXPECT_EQ(std::distance(fs::directory_iterator(root_), {}), 1);
}

TEST_F(WriteFile, KeepsPermissionBitsAndWritesThroughALink) {
  const auto real = root_ / "real.sh";
  put(real, "old");
  fs::permissions(real, fs::perms::owner_all | fs::perms::group_read);
  fs::create_symlink(real, root_ / "link.sh");
  ASSERT_TRUE(write_file(root_ / "link.sh", "new").has_value());
  EXPECT_TRUE(fs::is_symlink(root_ / "link.sh"));
  EXPECT_EQ(contents(real), "new");
  EXPECT_EQ(fs::status(real).permissions(), fs::perms::owner_all | fs::perms::group_read);
}

// Targets write_file must refuse, never replace: the message carries the
// system's text, and the node and its folder stay as they were.
struct RefusedTarget {
  const char* name;
  std::function<void(const fs::path& target)> make;  // creates `target` (and what it points to)
  std::string error;                                 // after "写入失败 {target}: "
};

class WriteFileRefuses : public TempFolder, public testing::WithParamInterface<RefusedTarget> {};

void PrintTo(const RefusedTarget& c, std::ostream* out) { *out << c.name; }

TEST_P(WriteFileRefuses, TargetsItMayNotReplace) {
  const fs::path target = root_ / "settings.json";
  GetParam().make(target);
  const auto before = fs::symlink_status(target).type();
  const auto entries = std::distance(fs::directory_iterator(root_), {});

  const auto written = write_file(target, "{}");
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error(), "写入失败 " + target.string() + ": " + GetParam().error);
  EXPECT_EQ(fs::symlink_status(target).type(), before);
  EXPECT_EQ(std::distance(fs::directory_iterator(root_), {}), entries);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WriteFileRefuses,
    testing::Values(
        RefusedTarget{"read_only_file",
                      [](const fs::path& target) {
                        std::ofstream(target) << "old";
                        fs::permissions(target, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
                      },
                      "Permission denied (os error 13)"},
        RefusedTarget{"fifo", [](const fs::path& target) { ASSERT_EQ(::mkfifo(target.c_str(), 0600), 0); },
                      "Invalid argument (os error 22)"},
        RefusedTarget{"link_to_a_fifo",
                      [](const fs::path& target) {
                        ASSERT_EQ(::mkfifo((target.parent_path() / "pipe").c_str(), 0600), 0);
                        fs::create_symlink("pipe", target);
                      },
                      "Invalid argument (os error 22)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WriteFile, KeepsOwnerAndGroupWhereTheProcessMay) {
  if (::geteuid() != 0) GTEST_SKIP() << "only the administrator may give a file to another user";
  const auto path = root_ / "project.yaml";
  put(path, "old");
  ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
  ASSERT_TRUE(write_file(path, "new").has_value());
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, 65534u);
  EXPECT_EQ(info.st_gid, 65534u);
  EXPECT_EQ(contents(path), "new");
}

TEST_F(WriteFile, ReplacesAHardLinkedFileUnderItsOwnNameOnly) {
  put(root_ / "a.txt", "old");
  fs::create_hard_link(root_ / "a.txt", root_ / "b.txt");
  ASSERT_TRUE(write_file(root_ / "a.txt", "new").has_value());
  EXPECT_EQ(contents(root_ / "a.txt"), "new");
  EXPECT_EQ(contents(root_ / "b.txt"), "old");
}

using ReadFile = TempFolder;

TEST_F(ReadFile, ReadsBytesAndRefusesFoldersAndMissingFiles) {
  put(root_ / "bin", std::string("\0\xFF\n", 3));
  EXPECT_EQ(read_file(root_ / "bin").value(), std::string("\0\xFF\n", 3));
  EXPECT_EQ(read_file(root_).error(), std::errc::is_a_directory);
  EXPECT_EQ(read_file(root_ / "missing").error(), std::errc::no_such_file_or_directory);
}

using RemoveQuietly = TempFolder;

TEST_F(RemoveQuietly, RemovesATreeOrALinkAndIgnoresWhatIsMissing) {
  put(root_ / "kept.txt", "kept");
  fs::create_directories(root_ / "tree" / "sub");
  put(root_ / "tree" / "sub" / "a.txt", "a");
  fs::create_directory_symlink(root_, root_ / "tree" / "back");
  fs::create_symlink(root_ / "kept.txt", root_ / "link");

  remove_quietly(root_ / "tree");
  remove_quietly(root_ / "link");
  remove_quietly(root_ / "missing" / "deeper");
  EXPECT_FALSE(fs::exists(fs::symlink_status(root_ / "tree")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(root_ / "link")));
  EXPECT_EQ(contents(root_ / "kept.txt"), "kept");
}

// Links planted in a project: each path is checked and written, and only
// those that stay inside are written; nothing appears outside.
TEST(ConfinedWrite, OnlyPathsThatResolveInsideTheFolderAreWritten) {
  ScratchProject project;
  const fs::path outside = project.outside();
  project.write("sub/kept.txt", "inside");
  fs::create_symlink("sub", project.root() / "in");
  fs::create_symlink("../app/sub", project.root() / "up_and_back");
  fs::create_symlink(outside, project.root() / "out");
  fs::create_symlink("../outside", project.root() / "sub/relative_out");
  fs::create_symlink("relative_out", project.root() / "sub/hop");
  fs::create_symlink(outside / "missing", project.root() / "dangling");
  fs::create_symlink(project.root() / "loop", project.root() / "loop");
  struct Case {
    std::string relative;
    bool inside;
  };
  const std::vector<Case> cases{
      {"new/folder/file.txt", true},  {"in/file.txt", true},        {"up_and_back/file.txt", true},
      {"sub/kept.txt", true},         {"out", false},               {"out/file.txt", false},
      {"out/new/folder/file.txt", false}, {"sub/relative_out/file.txt", false}, {"sub/hop/file.txt", false},
      {"in/hop/file.txt", false},     {"dangling", false},          {"loop", false},
      {"sub/../file.txt", false},     {"../outside/file.txt", false},
  };
  for (const Case& c : cases) {
    const fs::path path = project.root() / c.relative;
    EXPECT_EQ(check_inside_folder(project.root(), path).has_value(), c.inside) << c.relative;
    const auto written = write_file(path, "new", {.inside = project.root()});
    if (c.inside) {
      EXPECT_TRUE(written) << c.relative << ": " << written.error();
      EXPECT_EQ(test::read_bytes(path), "new") << c.relative;
    } else {
      EXPECT_EQ(written, std::unexpected("写入失败 " + path.string() + ": 路径指向项目文件夹之外")) << c.relative;
    }
  }
  EXPECT_TRUE(fs::is_empty(outside)) << "no file or folder made outside";
  EXPECT_TRUE(fs::is_symlink(project.root() / "in")) << "a link inside is written through, not replaced";

  // The folder may itself be reached through a link.
  const fs::path alias = project.root().parent_path() / "alias";
  fs::create_symlink(project.root(), alias);
  EXPECT_TRUE(write_file(alias / "in/through_alias.txt", "new", {.inside = alias}));
  EXPECT_EQ(project.read("sub/through_alias.txt"), "new");
  EXPECT_FALSE(write_file(project.root().parent_path() / "beside.txt", "new", {.inside = project.root()}));
}

// Secrets get the user's bits only: a new file exactly those, an existing
// one keeps narrower bits and loses wider ones. Without the option the old
// bits stay as they were.
TEST(ConfinedWrite, WidestModeNarrowsSecretsAndOnlyThem) {
  using enum fs::perms;
  struct Case {
    std::optional<fs::perms> before;
    std::optional<fs::perms> widest;
    fs::perms after;
  };
  const fs::perms user = owner_read | owner_write;
  const fs::perms everyone = user | group_read | others_read;
  const std::vector<Case> cases{
      {std::nullopt, user, user},
      {everyone, user, user},
      {user | group_read | group_write, user, user},
      {owner_all, user, user},
      {user, user, user},
      {owner_write, user, owner_write},
      {everyone, std::nullopt, everyone},
      {owner_all | group_read, std::nullopt, owner_all | group_read},
  };
  ScratchProject folder;
  int index = 0;
  for (const Case& c : cases) {
    const fs::path file = folder.root() / ("secret" + std::to_string(index++));
    if (c.before) {
      folder.write(file.filename().string(), "old");
      fs::permissions(file, *c.before);
    }
    ASSERT_TRUE(write_file(file, "new", {.widest_mode = c.widest})) << index;
    EXPECT_EQ(fs::status(file).permissions(), c.after) << index;
  }
}

}  // namespace
}  // namespace ks
