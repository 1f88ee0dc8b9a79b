// The collection of a target's outputs into the run folder, stopped part-way
// as a full disk would stop it (a file size limit, which only Linux has).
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
  const Collection collection{.target = "windows",
                              .project = project.root(),
                              .names = {run_folder, "shop_1.0.0_1"},
                              .win_zip = true};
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

}  // namespace
}  // namespace ks
