#pragma once
// A private user for the environment tests: a fresh home with its own
// temporary folder, a fake "C:\" root under it, an empty tool search path of
// its own, and none of the JDK or Android variables of the machine running
// the tests.
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/environment.h"
#include "process/tool_command.h"
#include "support/scoped_env.h"
#include "support/temp_home.h"

namespace ks::test {

class SetupHome {
 public:
  SetupHome() {
    std::filesystem::create_directories(windows_root());
    std::filesystem::create_directories(tools());
    std::filesystem::create_directories(temp());
    env_.set("KS_WINDOWS_ROOT", windows_root().string());
    // The setup folder lives in the temporary folder: one per test, so that
    // tests running at the same time do not share downloads.
    set_temp(temp());
    for (const char* name :
         {"JAVA_HOME", "ANDROID_HOME", "ANDROID_SDK_ROOT", "PUB_HOSTED_URL", "FLUTTER_STORAGE_BASE_URL"}) {
      env_.unset(name);
    }
    env_.set("PATH", tools().string());
    refresh_tool_path();
  }
  SetupHome(const SetupHome&) = delete;
  SetupHome& operator=(const SetupHome&) = delete;

  const std::filesystem::path& path() const { return home_.path(); }
  std::filesystem::path local() const { return home_.local(); }
  std::filesystem::path windows_root() const { return home_.path() / "C"; }
  std::filesystem::path temp() const { return home_.path() / "tmp"; }
  // The one folder on the program's PATH.
  std::filesystem::path tools() const { return home_.path() / "tools"; }
  ScopedEnv& env() { return env_; }
  // Names the temporary folder as either system reads it: TMPDIR on Linux,
  // TMP (then TEMP) on Windows.
  void set_temp(const std::filesystem::path& folder) {
    for (const char* name : {"TMPDIR", "TMP", "TEMP"}) env_.set(name, folder.string());
  }

  // Writes a file (an executable script when `executable`), creating its folders.
  static void write(const std::filesystem::path& file, const std::string& text = "", bool executable = false) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
    if (executable) std::filesystem::permissions(file, std::filesystem::perms::owner_all);
  }

 private:
  // Destroyed last: the search path is rebuilt once the variables are back.
  struct RefreshToolPathAtEnd {
    ~RefreshToolPathAtEnd() { refresh_tool_path(); }
  } refresh_at_end_;
  TempHome home_;
  ScopedEnv env_;
};

}  // namespace ks::test
