// The remote iOS build's work folder name, shell words and scripts.
#include "remote/remote_build.h"

#include <gtest/gtest.h>

namespace ks::test {
namespace {

namespace fs = std::filesystem;

// Plain string checks, with no server or fixture: a project folder is turned into a work folder
// name, and that kind of name goes into the build script and upload command. The expected texts
// are exact, because a shifted quote or separator changes what the shell runs.
TEST(RemoteWorkName, FromTheFolderNameOnly) {
  // Parent folders and a trailing slash don't count, so both demo paths agree. A name with nothing
  // usable left becomes "project", yet its suffix still differs.
  const std::pair<fs::path, std::string> cases[] = {
      {"/work/demo", "demo_2efde3"}, {"/elsewhere/demo/", "demo_2efde3"}, {"/p/my app", "my_app_b95dad"},
      {"/p/a.b", "a_b_017215"},      {u8"/p/测试项目", "project_eda3eb"}, {"/p/___", "project_01707f"},
      {"/p/_x_", "_x__017386"},
  };
  for (const auto& [folder, name] : cases) EXPECT_EQ(remote_work_name(folder), name) << folder;
  // "é" is two bytes in UTF-8 but gives one underscore.
  EXPECT_EQ(sanitize_work_name("a b.c-d_é"), "a_b_c-d__");
}

TEST(RemoteScripts, BuildScriptAndUploadCommand) {
  EXPECT_EQ(build_script("kestrin-builds/demo_2efde3",
                         {"build", "ipa", "--export-method=ad-hoc", "--dart-define=A=b c"}, false),
            "cd \"$HOME/kestrin-builds/demo_2efde3\" || exit 1\n"
            "rm -rf build/ios/ipa build/ksb_archive.zip\n"
            "flutter build ipa --export-method=ad-hoc '--dart-define=A=b c'");
  // The && keeps a failed build from being zipped.
  EXPECT_TRUE(build_script("d", {"build", "ipa", "--no-codesign"}, true)
                  .ends_with("flutter build ipa --no-codesign && ditto -c -k --sequesterRsrc --keepParent "
                             "build/ios/archive/Runner.xcarchive build/ksb_archive.zip"));
  // Pods sits in .ksb_keep while find clears the old sources.
  EXPECT_EQ(upload_command("kestrin-builds/x_1"),
            "/bin/sh -c 'set -e; D=\"$HOME/kestrin-builds/x_1\"; mkdir -p \"$D\"; cd \"$D\"; rm -rf .ksb_keep; mkdir "
            ".ksb_keep; if [ -d ios/Pods ]; then mv ios/Pods .ksb_keep/Pods; fi; find . -mindepth 1 -maxdepth 1 ! "
            "-name .ksb_keep ! -name build ! -name .dart_tool -exec rm -rf {} +; tar -xzf - 2>/dev/null; if [ -d "
            ".ksb_keep/Pods ]; then mkdir -p ios; mv .ksb_keep/Pods ios/Pods; fi; rm -rf .ksb_keep; echo \"已上传到 "
            "$D\"'");
}

}  // namespace
}  // namespace ks::test
