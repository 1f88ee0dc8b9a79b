#include "builder/build_args.h"

#include <gtest/gtest.h>

#include "settings/settings.h"
#include "support/temp_home.h"

namespace ks {
namespace {

using Args = std::vector<std::string>;

struct ArgsCase {
  const char* name;
  std::string target;
  BuildRequest request;
  std::string build_name;
  std::string build_number;
  Args expected;
};

BuildRequest with(auto&& edit) {
  BuildRequest request;
  edit(request);
  return request;
}

class BuildArgs : public ::testing::TestWithParam<ArgsCase> {};

TEST_P(BuildArgs, GivesTheFlutterArgumentsInOrder) {
  const ArgsCase& c = GetParam();
  EXPECT_EQ(build_args(c.target, c.request, c.build_name, c.build_number), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Targets, BuildArgs,
    ::testing::Values(
        ArgsCase{"PlainApk", "apk", {}, "1.0.0", "1", {"build", "apk", "--release", "--build-name=1.0.0", "--build-number=1"}},
        ArgsCase{"EveryApkOption", "apk", with([](BuildRequest& r) {
                   r.splitPerAbi = true;
                   r.obfuscate = true;
                   r.flavor = " prod ";
                   r.dartDefines = "API=dev\r\n# note\nDEBUG";
                   r.extraArgs = "--target-platform android-arm64";
                 }),
                 "1.2.0", "7",
                 {"build", "apk", "--split-per-abi", "--release", "--build-name=1.2.0", "--build-number=7",
                  "--flavor=prod", "--obfuscate", "--split-debug-info=build/debug-info/apk", "--dart-define=API=dev",
                  "--target-platform", "android-arm64"}},
        ArgsCase{"WindowsIgnoresMobileOptions", "windows", with([](BuildRequest& r) {
                   r.flavor = "prod";
                   r.splitPerAbi = true;
                   r.iosNoCodesign = true;
                 }),
                 "2.0.0", "3", {"build", "windows", "--release", "--build-name=2.0.0", "--build-number=3"}},
        ArgsCase{"AabHasNoSplit", "aab", with([](BuildRequest& r) { r.splitPerAbi = true; }), "1", "2",
                 {"build", "appbundle", "--release", "--build-name=1", "--build-number=2"}},
        ArgsCase{"UnsignedIpaHasNoExportMethod", "ipa", with([](BuildRequest& r) {
                   r.iosNoCodesign = true;
                   r.iosExportMethod = "ad-hoc";
                 }),
                 "1", "2", {"build", "ipa", "--no-codesign", "--release", "--build-name=1", "--build-number=2"}},
        ArgsCase{"IpaExportMethodAsReceived", "ipa", with([](BuildRequest& r) { r.iosExportMethod = " ad-hoc"; }), "1",
                 "2", {"build", "ipa", "--export-method= ad-hoc", "--release", "--build-name=1", "--build-number=2"}},
        ArgsCase{"EmptyNumberAndBlankFlavor", "apk", with([](BuildRequest& r) { r.flavor = "   "; }), "1.0.0", "",
                 {"build", "apk", "--release", "--build-name=1.0.0", "--build-number="}},
        ArgsCase{"DefinesThatStartWithEquals", "linux", with([](BuildRequest& r) { r.dartDefines = "=x\n\nA=b=c\r\n"; }),
                 "1", "1",
                 {"build", "linux", "--release", "--build-name=1", "--build-number=1", "--dart-define==x",
                  "--dart-define=A=b=c"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TargetLabel, NamesTheFiveTargetsExactly) {
  EXPECT_EQ(target_label("apk"), "Android APK");
  EXPECT_EQ(target_label("aab"), "Android AAB");
  EXPECT_EQ(target_label("ipa"), "iOS IPA");
  EXPECT_EQ(target_label("macos"), "macOS");
  EXPECT_EQ(target_label("windows"), "Windows");
  EXPECT_EQ(target_label("APK"), "APK");
}

TEST(TargetGuard, RefusesMacosAndAnIpaWithoutARemoteMac) {
  test::TempHome home;
  EXPECT_EQ(target_guard("macos"), "macOS 只能在 Mac 电脑上打包");
  EXPECT_EQ(target_guard("apk"), std::nullopt);
  EXPECT_EQ(target_guard("linux"), std::nullopt);
  const std::string reason = "在 Windows 上打包 iOS 需要一台 Mac：请在「设置 → 远程 Mac」里配置";
  EXPECT_EQ(target_guard("ipa"), reason);
  Settings settings;
  settings.remote = {"mac.local", "  ", 0};
  ASSERT_TRUE(save_settings(settings));
  EXPECT_EQ(target_guard("ipa"), reason);
  settings.remote.user = "dev";
  ASSERT_TRUE(save_settings(settings));
  EXPECT_EQ(target_guard("ipa"), std::nullopt);
}

}  // namespace
}  // namespace ks
