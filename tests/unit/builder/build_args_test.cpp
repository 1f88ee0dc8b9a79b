/*
 * Pins the exact arguments a build request turns into, and the decisions around them: how define
 * lines become arguments or JSON, which Flutter versions can read defines from a file, how a
 * target is labelled and whether it may be built here. Nearly all of it is tables of literal input
 * and output; the guard test alone saves settings, inside a temporary home. The plain, file and
 * masked argument forms share one layout and differ just in the defines, so a change to the order
 * of arguments has to hold for all three.
 */
#include "builder/build_args.h"

#include <gtest/gtest.h>

#include "settings/settings.h"
#include "util/json.h"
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

// Starts from a default request and lets the caller change it, so a case inside the table spells
// out just the fields it is about.
BuildRequest with(auto&& edit) {
  BuildRequest request;
  edit(request);
  return request;
}

class BuildArgs : public ::testing::TestWithParam<ArgsCase> {};

// Compares whole vectors, so a missing, extra or moved argument fails the case.
TEST_P(BuildArgs, GivesTheFlutterArgumentsInOrder) {
  const ArgsCase& c = GetParam();
  EXPECT_EQ(build_args(c.target, c.request, c.build_name, c.build_number), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Targets, BuildArgs,
    ::testing::Values(
        ArgsCase{"PlainApk",
                 "apk",
                 {},
                 "1.0.0",
                 "1",
                 {"build", "apk", "--release", "--build-name=1.0.0", "--build-number=1"}},
        ArgsCase{"EveryApkOption",
                 "apk",
                 with([](BuildRequest& r) {
                   r.splitPerAbi = true;
                   // Adds two arguments, the second being a debug-info folder that ends in the
                   // target's name.
                   r.obfuscate = true;
                   // The blanks around the flavor are trimmed, giving "--flavor=prod"; a flavor of
                   // blanks alone, as in a later case, adds no argument.
                   r.flavor = " prod ";
                   // Three lines give one define: "API=dev" loses its carriage return, "# note" is
                   // skipped as a comment, and "DEBUG" is dropped for having no "=".
                   r.dartDefines = "API=dev\r\n# note\nDEBUG";
                   // Split at the blank into two arguments and placed last, after the defines.
                   r.extraArgs = "--target-platform android-arm64";
                 }),
                 "1.2.0",
                 "7",
                 {"build", "apk", "--split-per-abi", "--release", "--build-name=1.2.0", "--build-number=7",
                  "--flavor=prod", "--obfuscate", "--split-debug-info=build/debug-info/apk", "--dart-define=API=dev",
                  "--target-platform", "android-arm64"}},
        ArgsCase{"WindowsIgnoresMobileOptions",
                 "windows",
                 with([](BuildRequest& r) {
                   // None of these three options may reach a Windows build, although the request
                   // carries them all.
                   r.flavor = "prod";
                   r.splitPerAbi = true;
                   r.iosNoCodesign = true;
                 }),
                 "2.0.0",
                 "3",
                 {"build", "windows", "--release", "--build-name=2.0.0", "--build-number=3"}},
        ArgsCase{"AabHasNoSplit",
                 "aab",
                 with([](BuildRequest& r) { r.splitPerAbi = true; }),
                 "1",
                 "2",
                 {"build", "appbundle", "--release", "--build-name=1", "--build-number=2"}},
        ArgsCase{"UnsignedIpaHasNoExportMethod",
                 "ipa",
                 with([](BuildRequest& r) {
                   // Turning signing off wins over the export method: "--no-codesign" appears and
                   // "ad-hoc" is left out.
                   r.iosNoCodesign = true;
                   r.iosExportMethod = "ad-hoc";
                 }),
                 "1",
                 "2",
                 {"build", "ipa", "--no-codesign", "--release", "--build-name=1", "--build-number=2"}},
        ArgsCase{"IpaExportMethodAsReceived",
                 "ipa",
                 with([](BuildRequest& r) { r.iosExportMethod = " ad-hoc"; }),
                 "1",
                 "2",
                 {"build", "ipa", "--export-method= ad-hoc", "--release", "--build-name=1", "--build-number=2"}},
        ArgsCase{"EmptyNumberAndBlankFlavor",
                 "apk",
                 with([](BuildRequest& r) { r.flavor = "   "; }),
                 "1.0.0",
                 "",
                 {"build", "apk", "--release", "--build-name=1.0.0", "--build-number="}},
        ArgsCase{"DefinesThatStartWithEquals",
                 "linux",
                 with([](BuildRequest& r) { r.dartDefines = "=x\n\nA=b=c\r\n"; }),
                 "1",
                 "1",
                 {"build", "linux", "--release", "--build-name=1", "--build-number=1", "--dart-define==x",
                  "--dart-define=A=b=c"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The dart-defines in their three forms: each on the command line, all in
// one file, and as the log shows them; the other arguments keep their places.
TEST(BuildArgs, DefinesOnTheCommandLineInAFileOrMasked) {
  const BuildRequest request = with([](BuildRequest& r) {
    r.flavor = "prod";
    r.dartDefines = "API_KEY=sk-1\n# note\n=empty key\nURL=https://x.dev/?a=b";
    // A define given among the extra arguments is treated like the rest of them: it stays at the
    // tail in all three forms.
    r.extraArgs = "--dart-define=EXTRA=1 -v";
  });
  const Args head = {"build", "apk", "--release", "--build-name=1.0.0", "--build-number=1", "--flavor=prod"};
  // Puts the part that differs between the shared start and the shared end, so each check below
  // shows only how the defines are passed.
  const auto with_tail = [&](Args middle) {
    Args args = head;
    args.insert(args.end(), middle.begin(), middle.end());
    args.insert(args.end(), {"--dart-define=EXTRA=1", "-v"});
    return args;
  };
  EXPECT_EQ(
      build_args("apk", request, "1.0.0", "1"),
      with_tail({"--dart-define=API_KEY=sk-1", "--dart-define==empty key", "--dart-define=URL=https://x.dev/?a=b"}));
  EXPECT_EQ(build_args_with_defines_file("apk", request, "1.0.0", "1", "/tmp/d/dart-defines.json"),
            with_tail({"--dart-define-from-file=/tmp/d/dart-defines.json"}));
  // The name stays readable and the whole value becomes "***", whatever its length; an empty name
  // gives "--dart-define==***".
  EXPECT_EQ(shown_build_args("apk", request, "1.0.0", "1"),
            with_tail({"--dart-define=API_KEY=***", "--dart-define==***", "--dart-define=URL=***"}));

  // Without defines the file is not named.
  const BuildRequest plain = with([](BuildRequest& r) { r.dartDefines = "# none\nNO_EQUALS"; });
  // Neither line of the plain request counts as a define, so both forms must be equal and no file
  // has to exist.
  EXPECT_EQ(build_args_with_defines_file("apk", plain, "1.0.0", "1", "/tmp/d/dart-defines.json"),
            build_args("apk", plain, "1.0.0", "1"));
}

TEST(DartDefinesJson, HoldsWhatTheCommandLineWouldPass) {
  // A line is trimmed at its ends and then cut at the first "=", with the blanks next to that sign
  // kept: " API_KEY = sk-1 " gives the name "API_KEY " and the value " sk-1". When a name is
  // repeated the last line wins, so A ends as "3".
  const std::pair<const char*, const char*> cases[] = {
      {"", "{}"},
      {"# only a note\nNO_EQUALS\n\n", "{}"},
      {" API_KEY = sk-1 \r\nURL=https://x.dev/?a=b", R"({"API_KEY ":" sk-1","URL":"https://x.dev/?a=b"})"},
      {"QUOTE=say \"hi\"\\now\nUNICODE=你好\tthere", R"({"QUOTE":"say \"hi\"\\now","UNICODE":"你好\tthere"})"},
      {"=no key", R"({"":"no key"})"},
      {"A=1\nB=2\nA=3", R"({"A":"3","B":"2"})"},
  };
  for (const auto& [lines, json] : cases) {
    // Both sides are parsed first, so the order of names and the way characters are escaped do not
    // matter.
    EXPECT_EQ(Json::parse(dart_defines_json(lines)), Json::parse(json)) << lines;
  }
}

TEST(ReadsDartDefineFile, From37On) {
  // The parts are compared as numbers: 3.24 is above 3.7 although "24" sorts before "7" as text,
  // and 2.10 fails on its first number. A pre-release of 3.7.0 already counts. Text without two
  // leading numbers, such as "3", "3.x" or "v3.24.5", gives false.
  const std::pair<const char*, bool> cases[] = {
      {"3.7.0", true}, {"3.7.12", true}, {"3.7.0-1.2.pre", true}, {"3.24.5", true},
      {"4.0.0", true}, {"3.6.9", false}, {"3.3.10", false},       {"2.10.5", false},
      {"", false},     {"3", false},     {"v3.24.5", false},      {"3.x", false},
  };
  for (const auto& [version, reads] : cases) EXPECT_EQ(reads_dart_define_file(version), reads) << version;
}

TEST(TargetLabel, NamesTheFiveTargetsExactly) {
  EXPECT_EQ(target_label("apk"), "Android APK");
  EXPECT_EQ(target_label("aab"), "Android AAB");
  EXPECT_EQ(target_label("ipa"), "iOS IPA");
  EXPECT_EQ(target_label("macos"), "macOS");
  EXPECT_EQ(target_label("windows"), "Windows");
  // Targets are matched by exact case, and an unknown one comes back as its own label.
  EXPECT_EQ(target_label("APK"), "APK");
}

// An empty result means the target may be built; otherwise the text is the reason to show. The ipa
// answer follows the saved settings, so the same call is repeated after each save.
TEST(TargetGuard, RefusesMacosAndAnIpaWithoutARemoteMac) {
  test::TempHome home;
  EXPECT_EQ(target_guard("macos"), "macOS 只能在 Mac 电脑上打包");
  EXPECT_EQ(target_guard("apk"), std::nullopt);
  EXPECT_EQ(target_guard("linux"), std::nullopt);
  const std::string reason = "在 Windows 上打包 iOS 需要一台 Mac：请在「设置 → 远程 Mac」里配置";
  EXPECT_EQ(target_guard("ipa"), reason);
  Settings settings;
  // An address alone is not enough: a user name made of blanks counts as missing, so the guard
  // still refuses.
  settings.remote = {"mac.local", "  ", 0};
  ASSERT_TRUE(save_settings(settings));
  EXPECT_EQ(target_guard("ipa"), reason);
  // With the user filled in and saved, the next call lets the ipa through, which shows that the
  // guard reads the settings anew instead of keeping its first answer.
  settings.remote.user = "dev";
  ASSERT_TRUE(save_settings(settings));
  EXPECT_EQ(target_guard("ipa"), std::nullopt);
}

}  // namespace
}  // namespace ks
