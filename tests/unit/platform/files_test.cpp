// Files of the platform layer, on every system the tests run on.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <filesystem>
#include <random>
#include <thread>

#include "platform/file_lock.h"
#include "platform/files.h"
#include "platform/folder_identity.h"
#include "platform/folder_listing.h"
#include "support/file_links.h"
#include "support/waits.h"
#include "platform/local_time.h"

namespace ks::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class PlatformFiles : public testing::Test {
 protected:
  PlatformFiles() : folder_(fs::temp_directory_path() / ("ks-files-" + std::to_string(std::random_device{}()))) {
    fs::create_directories(folder_);
  }
  ~PlatformFiles() override { test::remove_test_tree(folder_); }
  fs::path folder_;
};

TEST_F(PlatformFiles, ReplacesWholeAndReadsBack) {
  const fs::path file = folder_ / "名字.json";
  ASSERT_TRUE(replace_file(file, "first"));
  ASSERT_TRUE(replace_file(file, "second, longer"));
  EXPECT_EQ(read_whole_file(file), "second, longer");
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1) << "no temporary file left";
  EXPECT_TRUE(read_whole_file(folder_).error() == std::errc::is_a_directory);
  EXPECT_FALSE(read_whole_file(folder_ / "missing"));
}

TEST_F(PlatformFiles, CreatesANewFileOnlyUnderAFreeName) {
  const fs::path file = folder_ / "archive.zip";
  auto created = create_new_file(file);
  ASSERT_TRUE(created);
  ASSERT_TRUE(created->write_all("bytes"));
  created->close();
  EXPECT_TRUE(create_new_file(file).error() == std::errc::file_exists);
  EXPECT_EQ(read_whole_file(file), "bytes");
}

TEST_F(PlatformFiles, ALockIsHeldByOneHolderAtATime) {
  const fs::path lock_file = folder_ / "settings.json.lock";
  auto first = FileLock::acquire(lock_file);
  ASSERT_TRUE(first);
  test::OnThread second([&] { return FileLock::acquire(lock_file).has_value(); });
  EXPECT_FALSE(second.returned_within(200ms)) << "the second holder waits";
  first = std::unexpected(std::error_code());  // releases the first lock
  EXPECT_EQ(second.result(), true);
}

// Past MAX_PATH (260 characters) folders are made, and files written,
// replaced and read, as any other.
TEST_F(PlatformFiles, WritesAndReadsPastTheOldPathLimit) {
  const fs::path deep = folder_ / std::string(100, 'a') / std::string(100, 'b') / std::string(100, 'c');
  ASSERT_FALSE(create_folders(deep));
  ASSERT_FALSE(create_folders(deep)) << "an existing folder is fine";
  const fs::path file = deep / "名字.txt";
  ASSERT_TRUE(replace_file(file, "first"));
  ASSERT_TRUE(replace_file(file, "second"));
  EXPECT_EQ(read_whole_file(file), "second");
  EXPECT_TRUE(create_new_file(deep / "new.txt"));
  EXPECT_EQ(name_state(file), NameState::present);
  EXPECT_TRUE(create_folders(file / "sub")) << "a file in the way";
  const auto final_file = final_path(file);
  // 206: the system's "name too long" (Windows' ERROR_FILENAME_EXCED_RANGE).
  if (!final_file && final_file.error() == std::error_code(206, std::system_category())) {
    GTEST_SKIP() << "Wine names no final path past its own length limit";
  }
  EXPECT_TRUE(is_within_folder(final_file.value(), final_path(folder_).value()));
}

// Where a name leads: links (a Unix link under Wine) are followed to the
// file or folder they name; a missing name is told apart from a present one.
TEST_F(PlatformFiles, FinalPathFollowsLinks) {
  if (const auto& why = test::links_unavailable()) GTEST_SKIP() << *why;
  fs::create_directories(folder_ / "target" / "sub");
  std::ofstream(folder_ / "target" / "sub" / "file.txt") << "x";
  test::make_link("target", folder_ / "folder-link");
  test::make_link(folder_ / "target" / "sub" / "file.txt", folder_ / "file-link");
  const fs::path real = final_path(folder_ / "target" / "sub" / "file.txt").value();
  EXPECT_EQ(final_path(folder_ / "folder-link" / "sub" / "file.txt"), real);
  EXPECT_EQ(final_path(folder_ / "file-link"), real);
  EXPECT_EQ(final_path(folder_ / "folder-link"), final_path(folder_ / "target"));
  EXPECT_EQ(name_state(folder_ / "folder-link"), NameState::link);
  EXPECT_EQ(name_state(folder_ / "missing"), NameState::missing);
  EXPECT_EQ(name_state(folder_ / "missing" / "deeper"), NameState::missing);
  EXPECT_FALSE(final_path(folder_ / "missing"));
}

// One entry's kind is the kind its folder's listing gives it: a link (a
// Unix link to a folder under Wine) is not followed; a wildcard names no entry.
TEST_F(PlatformFiles, AnEntrysKindIsItsListedKind) {
  if (const auto& why = test::links_unavailable()) GTEST_SKIP() << *why;
  fs::create_directories(folder_ / "target");
  std::ofstream(folder_ / "file.txt") << "x";
  test::make_link("target", folder_ / "folder-link");
  test::make_link("file.txt", folder_ / "file-link");
  const auto entries = list_folder(folder_).value();
  ASSERT_EQ(entries.size(), 4u);
  for (const FolderEntry& entry : entries) EXPECT_EQ(entry_kind(entry.path), entry.kind) << entry.path;
  EXPECT_EQ(entry_kind(folder_ / "folder-link"), EntryKind::link);
  EXPECT_EQ(entry_kind(folder_ / "target"), EntryKind::folder);
  for (const char* missing : {"missing", "missing/deeper", "file.txt/deeper", "targ*", "target?"}) {
    EXPECT_EQ(entry_kind(folder_ / missing), std::nullopt) << missing;
  }
}

// The delete walk removes a link inside the tree as a link and never enters
// it: what it leads to stays. Wine shows a Unix link to a file as the file
// itself (and its DeleteFileW removes the target), and removes no Unix link
// to a folder; there only the folder link is tried, and it must stay unentered.
TEST_F(PlatformFiles, TheDeleteWalkNeverEntersALink) {
  if (const auto& why = test::links_unavailable()) GTEST_SKIP() << *why;
  const bool wine = test::dangling_links_hidden();
  fs::create_directories(folder_ / "outside" / "inner");
  std::ofstream(folder_ / "outside" / "keep.txt") << "x";
  std::ofstream(folder_ / "outside" / "inner" / "keep.txt") << "x";
  fs::create_directories(folder_ / "tree" / "sub");
  std::ofstream(folder_ / "tree" / "sub" / "a.txt") << "x";
  test::make_link(folder_ / "outside", folder_ / "tree" / "sub" / "folder-link");
  if (!wine) test::make_link(folder_ / "outside" / "keep.txt", folder_ / "tree" / "file-link");
  const std::error_code error = remove_tree(folder_ / "tree");
  EXPECT_TRUE(fs::exists(folder_ / "outside" / "keep.txt"));
  EXPECT_TRUE(fs::exists(folder_ / "outside" / "inner" / "keep.txt"));
  if (!wine) {
    EXPECT_FALSE(error) << error.message();
    EXPECT_EQ(entry_kind(folder_ / "tree"), std::nullopt);
  }
}

TEST(LocalTime, FormatsByTheStrftimePattern) {
  const std::string stamp = format_local_time("%Y%m%d_%H%M%S");
  ASSERT_EQ(stamp.size(), 15u) << stamp;
  EXPECT_EQ(stamp[8], '_');
  EXPECT_TRUE(stamp.starts_with("20")) << stamp;
}

}  // namespace
}  // namespace ks::platform
