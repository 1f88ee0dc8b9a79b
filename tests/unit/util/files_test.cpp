// Whole-file writes confined to a folder, through real links on disk, and
// the permission bits of secrets.
#include "util/files.h"

#include <gtest/gtest.h>

#include "unit/project/scratch_project.h"

namespace ks {
namespace {

namespace fs = std::filesystem;
using test::ScratchProject;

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
