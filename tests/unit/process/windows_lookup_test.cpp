// How a bare program name is found on Windows: only "name.exe" for a name
// without a dot, and the system folders after the program's own folder.
// (The Linux rules are in tool_command_test.cpp.)
#ifdef _WIN32
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "platform/environment.h"
#include "process/tool_command.h"
#include "support/scoped_env.h"

namespace ks {
namespace {

namespace fs = std::filesystem;

class WindowsLookup : public testing::Test {
 protected:
  WindowsLookup() : folder_(fs::temp_directory_path() / ("ks-lookup-" + std::to_string(std::random_device{}()))) {
    fs::create_directories(folder_);
  }
  ~WindowsLookup() override {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  PreparedCommand in_folder(std::string name) {
    PreparedCommand command;
    command.program = std::move(name);
    command.set_env("PATH", folder_.string());
    return command;
  }
  fs::path folder_;
};

TEST_F(WindowsLookup, AddsExeOnlyToANameWithoutADot) {
  std::ofstream(folder_ / "tool") << "";
  EXPECT_EQ(resolve_program(in_folder("tool")), std::unexpected(program_not_found_text("tool")));
  std::ofstream(folder_ / "tool.exe") << "";
  EXPECT_EQ(resolve_program(in_folder("tool")), folder_ / "tool.exe");
  std::ofstream(folder_ / "run.bat") << "";
  EXPECT_EQ(resolve_program(in_folder("run.bat")), folder_ / "run.bat");
}

// A tool is name.exe, name.bat or name.cmd: a repair step's lookup passes
// over a bare "name", which find_executable takes last.
TEST_F(WindowsLookup, TheToolLookupTakesOnlyTheWindowsEndings) {
  {
    test::ScopedEnv env;
    env.set("PATH", folder_.string());
    refresh_tool_path();
    std::ofstream(folder_ / "tool") << "";
    EXPECT_EQ(find_tool_on_path("tool"), std::nullopt);
    EXPECT_EQ(find_executable("tool"), folder_ / "tool");
    std::ofstream(folder_ / "tool.cmd") << "";
    std::ofstream(folder_ / "tool.bat") << "";
    EXPECT_EQ(find_tool_on_path("tool"), folder_ / "tool.bat");
    EXPECT_EQ(tool_file_in(folder_, "tool"), folder_ / "tool.bat");
    EXPECT_EQ(find_executable("tool"), folder_ / "tool.bat");
  }
  refresh_tool_path();  // the search path of the restored PATH
}

TEST_F(WindowsLookup, FindsSystemProgramsOutsideThePath) {
  const auto own_path = platform::env_get("PATH");
  platform::env_unset("PATH");
  const auto found = resolve_program(in_folder("cmd"));
  if (own_path) platform::env_set("PATH", *own_path);
  ASSERT_TRUE(found.has_value()) << found.error();
  EXPECT_EQ(found->filename(), "cmd.exe");
}

}  // namespace
}  // namespace ks
#endif
