// Files of the platform layer, on every system the tests run on.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <random>
#include <thread>

#include "platform/file_lock.h"
#include "platform/files.h"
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
  ~PlatformFiles() override {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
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
  auto second = std::async(std::launch::async, [&] { return FileLock::acquire(lock_file).has_value(); });
  EXPECT_EQ(second.wait_for(200ms), std::future_status::timeout) << "the second holder waits";
  first = std::unexpected(std::error_code());  // releases the first lock
  ASSERT_EQ(second.wait_for(10s), std::future_status::ready);
  EXPECT_TRUE(second.get());
}

TEST(LocalTime, FormatsByTheStrftimePattern) {
  const std::string stamp = format_local_time("%Y%m%d_%H%M%S");
  ASSERT_EQ(stamp.size(), 15u) << stamp;
  EXPECT_EQ(stamp[8], '_');
  EXPECT_TRUE(stamp.starts_with("20")) << stamp;
}

}  // namespace
}  // namespace ks::platform
