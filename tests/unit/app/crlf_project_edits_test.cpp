// Projects whose files end their lines with CR LF (a checkout on Windows)
// keep them through every command that edits project files: the lines an
// edit inserts or rewrites get the file's own line end, so no file ends up
// with both. Each command runs through the real dispatcher on the fixtures
// of the current and an older Flutter template, turned into CR LF files.
#include <gtest/gtest.h>

#include <functional>

#include "support/recording_app.h"
#include "support/temp_home.h"
#include "unit/icons/generate_icons_support.h"
#include "support/scratch_project.h"

namespace ks {
namespace {

namespace fs = std::filesystem;
using test::ScratchProject;

// One command run on one fixture. The name becomes part of the test's name, so it may hold only
// letters and digits.
struct CrlfEdit {
  const char* name;
  const char* fixture;
  // Called after the project has been converted and its first snapshot taken, so a file written in
  // here must carry its own "\r\n".
  std::function<Json(const ScratchProject&)> run;  // gives the command's answer
  // A lower bound, not the full list: a file that changes without being named here still has its
  // line ends checked.
  std::vector<std::string> edited;                 // files the command must have changed
};

// A refused command marks the test as failed but does not stop it, so the answer is still parsed
// and can appear in later messages.
Json answer_of(const Answer& answer) {
  EXPECT_TRUE(answer.ok) << answer.json;
  return Json::parse(answer.json);
}

// Fills ten fields in a single save, so that one command has to edit the Android, iOS, macOS and
// Windows files together. The app name mixes Chinese text, a space and "&", which XML files such
// as the Android manifest can hold only in escaped form.
Json save_every_field(const ScratchProject& project) {
  const Json update = {{"appName", "新 应用 & Co"},
                       {"versionName", "2.0.0"},
                       {"buildNumber", "8"},
                       {"androidApplicationId", "com.example.crlf"},
                       {"iosBundleId", "com.example.crlf"},
                       {"iosTeamId", "ABCDE12345"},
                       {"macosBundleId", "com.example.crlfmac"},
                       {"windowsBinaryName", "crlf_app"},
                       {"companyName", "Example Co"},
                       {"copyright", "Copyright © 2026 Example"}};
  return answer_of(test::invoke_command("save_project_config", {{"path", project.path()}, {"update", update}}));
}

// Whether the text has a line feed without a carriage return before it.
class CrlfProjects : public ::testing::TestWithParam<CrlfEdit> {
 protected:
  // A member rather than a local, so the temporary home exists before the test body starts and
  // outlives the project made inside it.
  test::TempHome home_;
};

// Compares two snapshots of the project around one command: the named files must differ from the
// first, and the text files of the second must not hold a line feed on its own.
TEST_P(CrlfProjects, KeepTheirLineEndsInEveryEditedFile) {
  const CrlfEdit& edit = GetParam();
  ScratchProject project(edit.fixture);
  // Has to come before the first snapshot. Converted later, files would differ from that snapshot
  // through the conversion alone, and the check for a change would prove nothing about the
  // command.
  project.to_crlf_line_ends();
  const auto before = project.files();
  const Json answer = edit.run(project);
  const auto after = project.files();
  for (const std::string& file : edit.edited) {
    ASSERT_TRUE(after.contains(file)) << file;
    // A file absent from the first snapshot is compared with empty text, so one the command
    // creates counts as changed once it has content.
    EXPECT_NE(after.at(file), before.count(file) ? before.at(file) : "") << file << " is unchanged: " << answer;
  }
  // Goes through the whole project and not just the named files, so that a side effect on some
  // other file is caught too.
  for (const auto& [file, bytes] : after) {
    // A NUL byte marks the file as binary, such as a PNG, where a lone line feed byte is ordinary
    // data.
    if (bytes.find('\0') != std::string::npos) continue;
    // Files that were there before must be free of bare line feeds. A new file is held to this
    // only if it uses CR LF somewhere: "a\nb\n" is passed over, while "a\r\nb\n" fails for mixing
    // both.
    if (before.contains(file) || bytes.find("\r\n") != std::string::npos) {
      EXPECT_FALSE(test::has_bare_line_feed(bytes)) << file << ":\n" << bytes;
    }
  }
}

// The files that one save of every field has to touch in the current template. An identity field
// written to a further file needs an entry here, or a missing edit there goes unnoticed.
const std::vector<std::string> kIdentityFiles = {"pubspec.yaml",
                                                 "android/app/build.gradle.kts",
                                                 "android/app/src/main/AndroidManifest.xml",
                                                 "ios/Runner/Info.plist",
                                                 "ios/Runner.xcodeproj/project.pbxproj",
                                                 "macos/Runner/Configs/AppInfo.xcconfig",
                                                 "windows/CMakeLists.txt",
                                                 "windows/runner/Runner.rc",
                                                 "windows/runner/main.cpp"};

// The older template names fewer files because only those are required to change there; its
// Android script is the Groovy build.gradle instead of build.gradle.kts.
INSTANTIATE_TEST_SUITE_P(
    Edits, CrlfProjects,
    ::testing::Values(
        CrlfEdit{"IdentityOfTheCurrentTemplate", "current_app", save_every_field, kIdentityFiles},
        CrlfEdit{"IdentityOfAnOlderTemplate",
                 "legacy_flavor_app",
                 save_every_field,
                 {"pubspec.yaml", "android/app/build.gradle", "windows/CMakeLists.txt", "windows/runner/Runner.rc"}},
        CrlfEdit{"VersionLineInsertedAfterTheName",
                 "current_app",
                 [](const ScratchProject& project) {
                   // Leaves the pubspec without a version line, so the save must insert one
                   // instead of rewriting it. There is no old version line whose ending could be
                   // kept, so the new one has to take "\r\n" from its neighbours.
                   project.write("pubspec.yaml", "name: crlf_app\r\ndescription: x\r\n");
                   return answer_of(test::invoke_command(
                       "save_project_config",
                       {{"path", project.path()}, {"update", {{"versionName", "3.1.0"}, {"buildNumber", "4"}}}}));
                 },
                 {"pubspec.yaml"}},
        CrlfEdit{"EndpointAddresses",
                 "current_app",
                 [](const ScratchProject& project) {
                   // One address in single quotes and one in double quotes, each on its own line,
                   // so both edits are made in front of a carriage return that must survive.
                   project.write("lib/env.dart",
                                 "const api = 'https://dev.example.com/api';\r\n"
                                 "const cdn = \"https://cdn.example.com\";\r\n");
                   // Lines count from 1, and each change gives the old address along with the new
                   // one. Both go in one call, so the second edit works on a file the first has
                   // already touched.
                   const Json changes = Json::array({{{"file", "lib/env.dart"},
                                                      {"line", 1},
                                                      {"old", "https://dev.example.com/api"},
                                                      {"new", "https://prod.example.com/api"}},
                                                     {{"file", "lib/env.dart"},
                                                      {"line", 2},
                                                      {"old", "https://cdn.example.com"},
                                                      {"new", "https://cdn2.example.com"}}});
                   return answer_of(
                       test::invoke_command("apply_endpoints", {{"path", project.path()}, {"changes", changes}}));
                 },
                 {"lib/env.dart"}},
        CrlfEdit{"IconFilesWrittenWhole",
                 "current_app",
                 [](const ScratchProject& project) {
                   // What an earlier icon tool left, with CR LF lines.
                   project.write("android/app/src/main/res/mipmap-anydpi-v26/ic_launcher.xml",
                                 "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<adaptive-icon/>\r\n");
                   // A resources element with nothing in it: the background colour has to be added
                   // between existing CR LF lines.
                   project.write("android/app/src/main/res/values/ic_launcher_background.xml",
                                 "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<resources>\r\n</resources>\r\n");
                   project.write("ios/Runner/Assets.xcassets/AppIcon.appiconset/Contents.json",
                                 "{\r\n  \"images\" : [],\r\n  \"info\" : {}\r\n}\r\n");
                   // The source picture goes next to the project folder, not into it, so it is no
                   // part of the project being edited. Only Android and iOS are generated, which
                   // covers the three files named below.
                   const fs::path source = test::write_source(project.root().parent_path());
                   return answer_of(test::generate(project, test::options(source, {"android", "ios"})));
                 },
                 {"android/app/src/main/res/mipmap-anydpi-v26/ic_launcher.xml",
                  "android/app/src/main/res/values/ic_launcher_background.xml",
                  "ios/Runner/Assets.xcassets/AppIcon.appiconset/Contents.json"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ks
