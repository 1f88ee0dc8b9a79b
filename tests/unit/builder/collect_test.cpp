// The collection of a target's outputs into the run folder, on real files.
#include "builder/collect.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "support/recording_app.h"
#include "support/scratch_project.h"

namespace ks {
namespace {

namespace fs = std::filesystem;

// A copy that stops part-way (the disk "fills" at a file size limit) leaves
// no partial package in the run folder, where it would pass for a whole one.
TEST(CollectTargetDeathTest, AFailedCopyLeavesNoPartialPackage) {
  test::ScratchProject project;
  project.write("build/app/outputs/flutter-apk/app-release.apk", std::string(256 * 1024, 'p'));
  const fs::path run_folder = project.root().parent_path() / "out" / "shop_1.0.0_1_20260101_000000";
  fs::create_directories(run_folder);
  const Collection collection{.target = "apk",
                              .project = project.root(),
                              .names = {run_folder, "shop_1.0.0_1"},
                              .since = fs::file_time_type::clock::now() - std::chrono::hours(1)};
  const auto collect_with_size_limit = [&] {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{64 * 1024, 64 * 1024};
    setrlimit(RLIMIT_FSIZE, &limit);
    const TaskContext context{};
    const auto collected = collect_target(context, collection);
    std::fprintf(stderr, "[%s]", collected ? "collected" : collected.error().c_str());
    std::exit(0);
  };
  EXPECT_EXIT(collect_with_size_limit(), testing::ExitedWithCode(0), "\\[复制产物失败 .*app-release.apk: ");
  EXPECT_TRUE(fs::is_empty(run_folder));
}

// The same for the Windows archive: a zip that cannot be finished is
// removed, not left as a 0-byte or partial file.
TEST(CollectTargetDeathTest, AFailedZipLeavesNoPartialArchive) {
  test::ScratchProject project;
  std::string noise(256 * 1024, '\0');
  std::mt19937 random(11);
  for (char& c : noise) c = static_cast<char>(random());
  project.write("build/windows/x64/runner/Release/data/app.so", noise);
  const fs::path run_folder = project.root().parent_path() / "out" / "shop_1.0.0_1_20260101_000000";
  fs::create_directories(run_folder);
  const Collection collection{
      .target = "windows", .project = project.root(), .names = {run_folder, "shop_1.0.0_1"}, .win_zip = true};
  const auto zip_with_size_limit = [&] {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{64 * 1024, 64 * 1024};
    setrlimit(RLIMIT_FSIZE, &limit);
    test::RecordingApp app;
    const TaskContext context{&app, "build", {}, {}};
    const auto collected = collect_target(context, collection);
    std::fprintf(stderr, "[%s]", collected ? "collected" : collected.error().c_str());
    std::exit(0);
  };
  EXPECT_EXIT(zip_with_size_limit(), testing::ExitedWithCode(0), "\\[写入 zip 失败: ");
  EXPECT_TRUE(fs::is_empty(run_folder));
}

// Links in the Release folder (to the user's key, to a folder elsewhere) are
// not shipped; each is named in the log.
TEST(CollectTarget, LinksInTheWindowsReleaseFolderAreLeftOutAndLogged) {
  test::ScratchProject project;
  project.write("build/windows/x64/runner/Release/app.exe", "MZ");
  const fs::path release = project.root() / "build/windows/x64/runner/Release";
  std::ofstream(project.outside() / "id_rsa") << "PRIVATE KEY";
  fs::create_symlink(project.outside() / "id_rsa", release / "id_rsa");
  fs::create_symlink(project.outside(), release / "data");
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
