// Whole-file writes: atomic replacement, confinement to a folder through
// real links on disk, quiet removal. The POSIX file kinds, owners and
// permission bits are in files_posix_test.cpp.
#include "util/files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/files.h"
#include "platform/host_system.h"
#include "support/file_links.h"
#include "temp_folder.h"
#include "support/scratch_project.h"
#include "util/error_text.h"

namespace ks {
namespace {

namespace fs = std::filesystem;
using test::ScratchProject;
using test::TempFolder;

using WriteFile = TempFolder;

// The display text of the error the system gives: `linux_errno` on Linux,
// `windows_error` on Windows.
std::string system_error_text(int linux_errno, int windows_error) {
  return os_error_text({platform::os_name() == "windows" ? windows_error : linux_errno, std::system_category()});
}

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

// Refused, never replaced: the message carries the system's text, and the
// file and its folder stay as they were.
TEST_F(WriteFile, RefusesAReadOnlyFile) {
  const fs::path target = root_ / "settings.json";
  put(target, "old");
  fs::permissions(target, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const auto written = write_file(target, "{}");
  EXPECT_EQ(written, std::unexpected("写入失败 " + target.string() + ": " + system_error_text(13, 5)));
  EXPECT_EQ(contents(target), "old");
  EXPECT_EQ(std::distance(fs::directory_iterator(root_), {}), 1);
}

// Another process reading the file (a second instance loading the settings)
// holds up its replacement only until it closes the file.
TEST_F(WriteFile, ReplacesAFileThatAReaderHasOpen) {
  const auto path = root_ / "settings.json";
  put(path, "old");
  auto reader = platform::open_for_reading(path);
  ASSERT_TRUE(reader.has_value());
  std::thread closer([&reader] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    reader->close();
  });
  EXPECT_EQ(write_file(path, "new"), (std::expected<void, std::string>{}));
  closer.join();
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
  // Wine removes a Unix link to a folder not at all (RemoveDirectoryW follows
  // it) and one to a file with its target (DeleteFileW deletes that file).
  const bool links_removable = !test::links_unavailable() && !test::dangling_links_hidden();
  if (links_removable) {
    test::make_link(root_, root_ / "tree" / "back");
    test::make_link(root_ / "kept.txt", root_ / "link");
  }

  remove_quietly(root_ / "tree");
  if (links_removable) remove_quietly(root_ / "link");
  remove_quietly(root_ / "missing" / "deeper");
  EXPECT_FALSE(fs::exists(fs::symlink_status(root_ / "tree")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(root_ / "link")));
  EXPECT_EQ(contents(root_ / "kept.txt"), "kept");
}

// Links planted in a project: each path is checked and written, and only
// those that stay inside are written; nothing appears outside.
TEST(ConfinedWrite, OnlyPathsThatResolveInsideTheFolderAreWritten) {
  if (const auto& why = test::links_unavailable()) GTEST_SKIP() << *why;
  ScratchProject project;
  const fs::path outside = project.outside();
  project.write("sub/kept.txt", "inside");
  test::make_link("sub", project.root() / "in");
  test::make_link("../app/sub", project.root() / "up_and_back");
  test::make_link(outside, project.root() / "out");
  test::make_link("../../outside", project.root() / "sub/relative_out");
  test::make_link("relative_out", project.root() / "sub/hop");
  test::make_link(outside / "missing", project.root() / "dangling");
  test::make_link(project.root() / "loop", project.root() / "loop");
  struct Case {
    std::string relative;
    bool inside;
  };
  std::vector<Case> cases{
      {"new/folder/file.txt", true},
      {"in/file.txt", true},
      {"up_and_back/file.txt", true},
      {"sub/kept.txt", true},
      {"out", false},
      {"out/file.txt", false},
      {"out/new/folder/file.txt", false},
      {"sub/relative_out/file.txt", false},
      {"sub/hop/file.txt", false},
      {"in/hop/file.txt", false},
      {"loop", false},
      {"sub/../file.txt", false},
      {"../outside/file.txt", false},
  };
  // Wine shows a Unix link that leads nowhere as nothing at all, so a write
  // there replaces the link itself.
  if (!test::dangling_links_hidden()) cases.push_back({"dangling", false});
  for (const Case& c : cases) {
    const fs::path path = project.root() / c.relative;
    EXPECT_EQ(check_inside_folder(project.root(), path).has_value(), c.inside) << c.relative;
    const auto written = write_file(path, "new", {.inside = project.root()});
    if (c.inside) {
      EXPECT_TRUE(written) << c.relative << ": " << written.error();
      EXPECT_EQ(test::read_bytes(path), "new") << c.relative;
    } else {
      // The message shows the path with the system's separators, though the
      // names here were joined with "/".
      EXPECT_EQ(written,
                std::unexpected("写入失败 " + fs::path(path).make_preferred().string() + ": 路径指向项目文件夹之外"))
          << c.relative;
    }
  }
  EXPECT_TRUE(fs::is_empty(outside)) << "no file or folder made outside";
  EXPECT_TRUE(test::links_to(project.root() / "in", project.root() / "sub"))
      << "a link inside is written through, not replaced";

  // The folder may itself be reached through a link.
  const fs::path alias = project.root().parent_path() / "alias";
  test::make_link(project.root(), alias);
  EXPECT_TRUE(write_file(alias / "in/through_alias.txt", "new", {.inside = alias}));
  EXPECT_EQ(project.read("sub/through_alias.txt"), "new");
  EXPECT_FALSE(write_file(project.root().parent_path() / "beside.txt", "new", {.inside = project.root()}));
}

}  // namespace
}  // namespace ks
