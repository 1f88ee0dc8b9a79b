#pragma once
// Where the tests find the source tree, the build tree and the tools built here.
#include <filesystem>

#include "platform/host_system.h"
#include "platform/known_folders.h"

namespace ks::test {

inline std::filesystem::path source_dir() { return KS_SOURCE_DIR; }
inline std::filesystem::path fixtures_dir() { return source_dir() / "tests" / "fixtures"; }
inline std::filesystem::path fake_tools_dir() { return source_dir() / "tests" / "fake-tools"; }
inline std::filesystem::path invoke_path() { return KS_INVOKE_PATH; }
// ks-test-child (tests/tools/test_child_main.cpp), built beside the test programs.
inline std::filesystem::path test_child_path() {
  return platform::executable_folder() / platform::executable_name("ks-test-child.exe");
}
// ks-test-flutter (tests/tools/fake_flutter_main.cpp), built beside the test programs.
inline std::filesystem::path fake_flutter_path() {
  return platform::executable_folder() / platform::executable_name("ks-test-flutter.exe");
}

}  // namespace ks::test
