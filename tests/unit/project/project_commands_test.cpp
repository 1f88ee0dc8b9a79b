// The two commands through the real dispatcher, as ks-builder-invoke runs them.
#include <gtest/gtest.h>

#include "process/process_runner.h"
#include "support/scratch_project.h"
#include "settings/settings.h"
#include "support/temp_home.h"
#include "util/json.h"

namespace ks {
namespace {

// The last line ks-builder-invoke prints, run as its own process:
// {"answer":...} or {"error":"..."}.
Json invoke(const std::string& name, const Json& args) {
  const auto ran = run_capture(tool_command(display_path(test::invoke_path())).arg(name).arg(to_compact_json(args)));
  // A process that could not be run gives a bare JSON string, which contains neither "answer" nor
  // "error", so the caller's assertion fails and prints the reason.
  if (!ran) return Json(ran.error());
  const std::string& output = ran->stdout_text;
  // The output ends in a newline, so the search starts one character before it: in "a\nb\n" it
  // begins at index 2 and finds index 1, leaving "b\n". Output of a single line has no earlier
  // newline and is taken whole.
  const auto last = output.rfind('\n', output.size() - 2);
  return parse_json(output.substr(last == std::string::npos ? 0 : last + 1)).value_or(Json(output));
}

TEST(ProjectCommands, LoadProjectAnswersTheRecordAndRemembersTheFolder) {
  test::TempHome home;
  test::ScratchProject project("partial_app");
  const Json reply = invoke("load_project", {{"path", project.path()}});
  ASSERT_TRUE(reply.contains("answer")) << reply;
  EXPECT_EQ(reply["answer"]["path"], project.path());
  EXPECT_EQ(reply["answer"]["ios"], nullptr);
  EXPECT_EQ(reply["answer"]["android"]["label"], "Partial");
  // Read in this process from what the child process stored, so both must see the same temporary
  // home.
  EXPECT_EQ(load_settings().recentProjects, std::vector<std::string>{project.path()});

  // A folder that is no project leaves the recent list as it was.
  const std::string settings = test::read_bytes(settings_file_path());
  test::ScratchProject empty;
  EXPECT_EQ(invoke("load_project", {{"path", empty.path()}}),
            (Json{{"error", "所选目录不是 Flutter 项目（未找到 pubspec.yaml）"}}));
  EXPECT_EQ(test::read_bytes(settings_file_path()), settings);
}

Json change(const std::string& text) { return Json{{"text", text}, {"kept", false}}; }

TEST(ProjectCommands, SaveProjectConfigReadsObjectAndArrayForms) {
  test::TempHome home;
  test::ScratchProject project("partial_app");
  // The unknown key "x" is ignored and adds no line to the answer.
  EXPECT_EQ(invoke("save_project_config", {{"path", project.path()}, {"update", {{"versionName", "4.0.0"}, {"x", 1}}}}),
            (Json{{"answer", Json::array({change("版本号 → pubspec.yaml")})}}));
  // The array form fills the fields by position: app name, version name, build number. Missing
  // trailing fields count as not given. The version is already 4.0.0, but build 2 still changes
  // its line.
  EXPECT_EQ(invoke("save_project_config", {{"path", project.path()}, {"update", {"Named", "4.0.0", "2"}}}),
            (Json{{"answer", Json::array({change("版本号 → pubspec.yaml"),
                                          change("安卓应用名 → android/app/src/main/AndroidManifest.xml")})}}));
  EXPECT_EQ(invoke("save_project_config", {{"path", project.path()}, {"update", Json::object()}}),
            (Json{{"answer", Json::array()}}));

  // More elements than the record has fields, a null for a field and a bare string are each
  // refused with an error.
  const std::pair<Json, std::string> refused[] = {
      {Json::array({"", "", "", "", "", "", "", "", "", "", ""}), "invalid length 11, expected struct ConfigUpdate"},
      {Json{{"appName", nullptr}}, "invalid type: null"},
      {Json("text"), "expected struct ConfigUpdate"},
  };
  for (const auto& [update, text] : refused) {
    const Json reply = invoke("save_project_config", {{"path", project.path()}, {"update", update}});
    ASSERT_TRUE(reply.contains("error")) << reply;
    EXPECT_NE(reply["error"].get<std::string>().find(text), std::string::npos) << reply;
  }
  // The version written by the array form is still there, so the refused updates left it alone.
  EXPECT_NE(project.read("pubspec.yaml").find("version: 4.0.0+2\n"), std::string::npos);
}

}  // namespace
}  // namespace ks
