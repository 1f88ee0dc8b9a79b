// Finding a target's outputs among the build's files and naming the run
// folder and the packages, on real files.
#include <gtest/gtest.h>

#include <chrono>
#include <tuple>

#include "builder/collect.h"
#include "support/scratch_project.h"
#include "support/file_links.h"

namespace ks {
namespace {

namespace fs = std::filesystem;

void set_age(const fs::path& file, fs::file_time_type now, std::chrono::seconds age) {
  fs::last_write_time(file, now - age);
}

TEST(FindArtifacts, KeepsFreshFilesOfTheExtensionInComponentOrder) {
  test::ScratchProject project;
  project.write("out/a-b/y.apk", "y").write("out/a/x.apk", "x").write("out/a/UPPER.APK", "u");
  project.write("out/a/apk", "no extension").write("out/a/.apk", "hidden").write("out/old.apk", "o");
  project.write("out/recent.apk", "r").write("out/a/x.apk.sha1", "s");
  // Under Wine a link to a file looks like the file itself, so none is planted there.
  if (!test::links_unavailable() && !test::dangling_links_hidden()) {
    test::make_link(project.root() / "out/a/x.apk", project.root() / "out/link.apk");
  }
  // The ages and the limit are taken from one moment, so that a slow machine
  // cannot age a file past the limit between the two.
  const auto now = fs::file_time_type::clock::now();
  set_age(project.root() / "out/old.apk", now, std::chrono::seconds(3));
  set_age(project.root() / "out/recent.apk", now, std::chrono::seconds(1));
  // Dated after the build's end: a stale package from an archive, or one
  // written while the clock was set ahead.
  project.write("out/future.apk", "f").write("out/a/ahead.apk", "h");
  fs::last_write_time(project.root() / "out/future.apk", now + std::chrono::hours(24 * 365 * 5));
  set_age(project.root() / "out/a/ahead.apk", now, std::chrono::seconds(-3));
  const auto since = now - std::chrono::seconds(2);
  const auto until = now + std::chrono::seconds(2);

  const auto relative = [&](const std::vector<fs::path>& paths) {
    std::vector<std::string> names;
    for (const fs::path& path : paths)
      names.push_back(path.lexically_relative(project.root() / "out").generic_string());
    return names;
  };
  const FoundArtifacts found = find_artifacts(project.root() / "out", "apk", since, until);
  EXPECT_EQ(relative(found.fresh), (std::vector<std::string>{"a/UPPER.APK", "a/x.apk", "a-b/y.apk", "recent.apk"}));
  EXPECT_EQ(relative(found.future_dated), (std::vector<std::string>{"a/ahead.apk", "future.apk"}));
  const FoundArtifacts missing = find_artifacts(project.root() / "missing", "apk", since, until);
  EXPECT_TRUE(missing.fresh.empty() && missing.future_dated.empty());
}

TEST(ArtifactNames, ApkNamesKeepTheAbiAndFlavor) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"app-release.apk", "b.apk"},
      {"app-arm64-v8a-release.apk", "b_arm64-v8a.apk"},
      {"app-prod-release.apk", "b_prod.apk"},
      {"app-prod-x86_64-release.apk", "b_prod-x86_64.apk"},
      {"app-app-release-release.apk", "b.apk"},
      {"custom.apk", "b_custom.apk"},
  };
  for (const auto& [file, name] : cases) EXPECT_EQ(apk_artifact_name("b", file), name) << file;
}

TEST(RunNames, JoinTheNameVersionNumberAndTime) {
  const auto names = run_names("/out", "shop_app", "1.4.0", "12", "20260214_093005");
  ASSERT_TRUE(names);
  EXPECT_EQ(names->run_folder, fs::path("/out/shop_app_1.4.0_12_20260214_093005"));
  EXPECT_EQ(names->base_name, "shop_app_1.4.0_12");
}

TEST(RunNames, RefuseNamesThatLeaveTheOutputFolder) {
  for (const auto& [name, version, number] :
       std::vector<std::tuple<std::string, std::string, std::string>>{{"..", "1.0.0", "1"},
                                                                      {"app", "../../x", "1"},
                                                                      {"app", "1.0", "1\\..\\x"},
                                                                      {"a:b", "1", "1"},
                                                                      {"app", "", "1"},
                                                                      {"app", "1\n", "1"}}) {
    const auto names = run_names("/out", name, version, number, "20260214_093005");
    ASSERT_FALSE(names) << name << " " << version << " " << number;
    EXPECT_EQ(names.error(), kUnsafeNameMessage);
  }
}

}  // namespace
}  // namespace ks
