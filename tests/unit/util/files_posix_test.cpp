// Whole-file writes on what only POSIX systems have: FIFOs, file owners,
// permission bits kept and narrowed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "temp_folder.h"
#include "support/scratch_project.h"
#include "util/files.h"

namespace ks {
namespace {

namespace fs = std::filesystem;
using test::ScratchProject;
using test::TempFolder;

using WriteFile = TempFolder;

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
    testing::Values(RefusedTarget{"fifo", [](const fs::path& target) { ASSERT_EQ(::mkfifo(target.c_str(), 0600), 0); },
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
