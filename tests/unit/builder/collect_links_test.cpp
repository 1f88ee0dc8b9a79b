// What the collection of a target's outputs leaves out: links the build
// folder holds, on Linux and under Wine.
#include "builder/collect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "support/file_links.h"
#include "support/recording_app.h"
#include "support/scratch_project.h"

namespace ks {
namespace {

namespace fs = std::filesystem;

// Links in the Release folder (to the user's key, to a folder elsewhere) are
// not shipped; each is named in the log.
TEST(CollectTarget, LinksInTheWindowsReleaseFolderAreLeftOutAndLogged) {
  if (const auto& why = test::links_unavailable()) GTEST_SKIP() << *why;
  test::ScratchProject project;
  project.write("build/windows/x64/runner/Release/app.exe", "MZ");
  const fs::path release = project.root() / "build/windows/x64/runner/Release";
  std::ofstream(project.outside() / "id_rsa") << "PRIVATE KEY";
  test::make_link(project.outside() / "id_rsa", release / "id_rsa");
  test::make_link(project.outside(), release / "data");
  const fs::path run_folder = project.root().parent_path() / "out" / "run";
  fs::create_directories(run_folder);
  test::RecordingApp app;
  const TaskContext context{&app, "build", {}, {}};
  const auto collected = collect_target(
      context, {.target = "windows", .project = project.root(), .names = {run_folder, "shop"}, .win_zip = false});
  ASSERT_TRUE(collected) << collected.error();
  EXPECT_EQ(test::tree_files(run_folder), (std::map<std::string, std::string>{{"shop_windows/app.exe", "MZ"}}));
  auto warnings = app.lines("warn");
  std::ranges::sort(warnings);
  EXPECT_EQ(warnings, (std::vector<std::string>{"⚠ 未打包 data：不是构建生成的普通文件或文件夹（如链接）",
                                                "⚠ 未打包 id_rsa：不是构建生成的普通文件或文件夹（如链接）"}));
}

}  // namespace
}  // namespace ks
