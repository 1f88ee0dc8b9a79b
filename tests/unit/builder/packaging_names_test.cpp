// Archive and entry names outside ASCII: on Windows a path is UTF-16 and the
// archive library takes UTF-8, so a name must be converted, never narrowed.
#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "builder/packaging.h"
#include "platform/files.h"
#include "platform/host_system.h"
#include "support/temp_home.h"

namespace ks {
namespace {

namespace fs = std::filesystem;

std::set<std::string> entry_names(const fs::path& archive_path) {
  int error = 0;
  std::unique_ptr<zip_t, decltype(&zip_discard)> archive(
      zip_open(platform::path_bytes(archive_path).c_str(), ZIP_RDONLY, &error), zip_discard);
  std::set<std::string> names;
  if (!archive) return names;
  for (zip_int64_t i = 0; i < zip_get_num_entries(archive.get(), 0); ++i) {
    names.insert(zip_get_name(archive.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW));
  }
  return names;
}

TEST(PackagingNames, ChineseFoldersAndFilesKeepTheirNamesInTheArchive) {
  test::TempHome home;
  const fs::path release = home.path() / u8"我的 项目" / "Release";
  fs::create_directories(release / u8"数据");
  ASSERT_TRUE(platform::replace_file(release / u8"数据" / u8"图标.txt", "内容"));
  const fs::path archive = home.path() / u8"输出 目录" / u8"商店_1.0.0.zip";
  fs::create_directories(archive.parent_path());

  const auto zipped = zip_dir(release, archive, "商店_1.0.0", [](const fs::path&) {});
  ASSERT_TRUE(zipped) << zipped.error();
  EXPECT_EQ(entry_names(archive),
            (std::set<std::string>{"商店_1.0.0/", "商店_1.0.0/数据/", "商店_1.0.0/数据/图标.txt"}));
}

}  // namespace
}  // namespace ks
