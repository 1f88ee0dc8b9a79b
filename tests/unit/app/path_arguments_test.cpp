// Path arguments from the page that hold NUL: each command refuses them with
// its own message for a path it cannot use, instead of acting on the part
// before the NUL (which the system would take as the whole path).
#include <gtest/gtest.h>

#include <fstream>

#include "project/project_model.h"
#include "support/recording_app.h"
#include "support/temp_home.h"
#include "support/scratch_project.h"

namespace ks {
namespace {

using namespace std::string_literals;

struct PathCase {
  const char* name;
  std::string command;
  Json args;                   // "{project}" in a text stands for the project folder
  std::string expected_error;  // "{project}" replaced too
};

void PrintTo(const PathCase& c, std::ostream* out) { *out << c.name; }

std::string expand(std::string text, const std::string& project) {
  for (auto at = text.find("{project}"); at != std::string::npos; at = text.find("{project}")) {
    text.replace(at, 9, project);
  }
  return text;
}

Json expand(const Json& value, const std::string& project) {
  if (value.is_string()) return expand(value.get<std::string>(), project);
  if (!value.is_structured()) return value;
  Json out = value;
  for (auto& item : out) item = expand(item, project);
  return out;
}

class NulInPath : public testing::TestWithParam<PathCase> {};

// The part before the NUL names a real project, image and source file, so a
// command that cut the path would succeed.
TEST_P(NulInPath, RefusedWithTheCommandsMessage) {
  const PathCase& c = GetParam();
  test::TempHome home;
  test::ScratchProject project;
  project.write("pubspec.yaml", "name: app\n").write("lib/api.dart", "const a = 'https://a.cn';\n");
  project.write("noext", "png bytes");

  const Answer answer = test::invoke_command(c.command, expand(c.args, project.path()));
  EXPECT_FALSE(answer.ok) << answer.json;
  EXPECT_EQ(answer.json, to_compact_json(Json(expand(c.expected_error, project.path()))));
  EXPECT_EQ(project.read("lib/api.dart"), "const a = 'https://a.cn';\n");
}

Json change(const std::string& file) {
  return Json::array({Json{{"file", file}, {"line", 1}, {"old", "https://a.cn"}, {"new", "https://b.cn"}}});
}

INSTANTIATE_TEST_SUITE_P(
    Commands, NulInPath,
    testing::Values(
        PathCase{"read_image",
                 "read_image",
                 {{"path", "{project}/noext\0.png"s}},
                 "无法读取图片：文件不存在、打不开或太大，请换一张图片"},
        PathCase{"load_project",
                 "load_project",
                 {{"path", "{project}/pubspec.yaml\0"s}},
                 std::string(kNotFlutterProjectMessage)},
        PathCase{"save_project_config",
                 "save_project_config",
                 {{"path", "{project}/pubspec.yaml\0"s}, {"update", {{"versionName", "2.0.0"}}}},
                 std::string(kNotFlutterProjectMessage)},
        PathCase{"scan_endpoints", "scan_endpoints", {{"path", "{project}/pubspec.yaml\0"s}}, "不是 Flutter 项目"},
        PathCase{"apply_endpoints_file",
                 "apply_endpoints",
                 {{"path", "{project}"}, {"changes", change("lib/api.dart\0"s)}},
                 "非法文件路径 lib/api.dart\0"s},
        PathCase{"apply_endpoints_project",
                 "apply_endpoints",
                 {{"path", "{project}\0"s}, {"changes", change("lib/api.dart")}},
                 "读取失败 {project}\0/lib/api.dart: Invalid argument (os error 22)"s}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ks
