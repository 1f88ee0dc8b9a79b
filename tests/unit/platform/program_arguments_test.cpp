// The program's arguments reach it whole: on Windows argv holds them in the
// ANSI code page, which turns a Chinese path into "??".
#include "platform/program_arguments.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/files.h"
#include "process/process_runner.h"
#include "process/tool_command.h"
#include "support/paths.h"
#include "support/temp_home.h"
#include "util/json.h"
#include "util/path_text.h"

namespace ks {
namespace {

namespace fs = std::filesystem;

TEST(ProgramArguments, InvokeLoadsAProjectWhosePathIsChinese) {
  test::TempHome home;
  const fs::path project = home.path() / u8"我的 项目";
  fs::create_directories(project);
  ASSERT_TRUE(platform::replace_file(project / "pubspec.yaml", "name: shop\nversion: 1.0.0+1\n"));

  PreparedCommand command = tool_command(display_path(test::invoke_path()));
  command.arg("load_project");
  command.arg(Json{{"path", display_path(project)}}.dump());
  const auto ran = run_capture(command);
  ASSERT_TRUE(ran) << ran.error();
  ASSERT_TRUE(ran->success) << ran->stdout_text << ran->stderr_text;
  const auto answer = parse_json(ran->stdout_text);
  ASSERT_TRUE(answer) << ran->stdout_text;
  EXPECT_EQ((*answer)["answer"]["pubName"], "shop");
  EXPECT_EQ((*answer)["answer"]["path"], display_path(project));
}

}  // namespace
}  // namespace ks
