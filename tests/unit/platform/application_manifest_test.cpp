// The Windows programs carry the application manifest that lets them use
// paths past MAX_PATH (260 characters), in the system's code page (the one
// their tools write in). Linux has no such thing.
#ifdef _WIN32
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>

#include "support/paths.h"

namespace ks {
namespace {

// The text of a program's manifest (resource 1 of type RT_MANIFEST), empty
// when it has none.
std::string manifest_of(const std::filesystem::path& program) {
  HMODULE module = LoadLibraryExW(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (module == nullptr) return {};
  std::string text;
  if (HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24))) {
    if (HGLOBAL loaded = LoadResource(module, found)) {
      text.assign(static_cast<const char*>(LockResource(loaded)), SizeofResource(module, found));
    }
  }
  FreeLibrary(module);
  return text;
}

TEST(ApplicationManifest, TheProgramsAreLongPathAwareInTheSystemsCodePage) {
  wchar_t self[32768];
  const DWORD length = GetModuleFileNameW(nullptr, self, 32768);
  for (const std::filesystem::path& program :
       {std::filesystem::path(std::wstring(self, length)), test::invoke_path(), test::test_child_path()}) {
    const std::string manifest = manifest_of(program);
    EXPECT_NE(manifest.find(">true</longPathAware>"), std::string::npos) << program;
    EXPECT_EQ(manifest.find("activeCodePage"), std::string::npos) << program;
  }
}

}  // namespace
}  // namespace ks
#endif
