#include "setup/folder_replace.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>

#include "support/temp_home.h"

namespace ks {
namespace {

namespace fs = std::filesystem;

void write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

std::string read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A move of the new folder that fails as a copy across file systems can:
// nothing arrives at the target.
std::expected<void, std::error_code> failing_move(const fs::path&, const fs::path&) {
  return std::unexpected(std::make_error_code(std::errc::no_space_on_device));
}

// Whatever the target held, the new folder takes its place and nothing is
// left beside it; when the new folder cannot be moved in, the old one is
// back where it was and the new one where it came from.
TEST(ReplaceFolder, PutsTheNewFolderInPlaceOfTheOld) {
  struct Case {
    const char* name;
    std::optional<std::string> old_file;  // relative to the target; nothing: no target
    bool stale_aside;                     // a ".replaced-" entry left by a stopped run
    FolderMove move;
    bool replaced;
  };
  const Case cases[] = {
      {"no old folder", std::nullopt, false, move_folder, true},
      {"a broken folder of the same name", "lib/half-deleted", false, move_folder, true},
      {"a file of the same name", "", false, move_folder, true},
      {"a folder left aside earlier", "lib/half-deleted", true, move_folder, true},
      {"the new folder cannot be moved in", "lib/half-deleted", false, failing_move, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const test::TempHome home;
    const fs::path replacement = home.path() / "staging" / "jdk-17";
    const fs::path target = home.path() / "Java" / "jdk-17";
    write(replacement / "bin" / "keytool", "new");
    fs::create_directories(target.parent_path());
    if (c.old_file && c.old_file->empty()) write(target, "old");
    if (c.old_file && !c.old_file->empty()) write(target / *c.old_file, "old");
    if (c.stale_aside) write(target.parent_path() / ".replaced-jdk-17" / "x", "stale");

    const auto outcome = replace_folder(replacement, target, c.move);
    EXPECT_EQ(outcome.has_value(), c.replaced);
    if (c.replaced) {
      EXPECT_EQ(read(target / "bin" / "keytool"), "new");
      EXPECT_FALSE(fs::exists(replacement));
      if (c.old_file && !c.old_file->empty()) {
        EXPECT_FALSE(fs::exists(target / *c.old_file));
      }
    } else {
      EXPECT_EQ(outcome.error(), std::errc::no_space_on_device);
      EXPECT_EQ(read(target / *c.old_file), "old");
      EXPECT_FALSE(fs::exists(target / "bin"));
      EXPECT_EQ(read(replacement / "bin" / "keytool"), "new");
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(target.parent_path()), fs::directory_iterator()), 1);
  }
}

}  // namespace
}  // namespace ks
