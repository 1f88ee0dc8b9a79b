#pragma once
// Where the tests find the source tree, the build tree and the tools built here.
#include <filesystem>

namespace ks::test {

inline std::filesystem::path source_dir() { return KS_SOURCE_DIR; }
inline std::filesystem::path fixtures_dir() { return source_dir() / "tests" / "fixtures"; }
inline std::filesystem::path fake_tools_dir() { return source_dir() / "tests" / "fake-tools"; }
inline std::filesystem::path invoke_path() { return KS_INVOKE_PATH; }

}  // namespace ks::test
