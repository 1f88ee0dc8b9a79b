/*
 * Checks how a path is shown relative to a base folder with forward slashes. A path under the base
 * loses that prefix, and any other comes back whole with its separators turned. The table feeds
 * Windows and Unix spellings as plain text whatever the host, while the last test passes real
 * filesystem paths whose names cannot be decoded.
 */
#include "util/relative_path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/host_system.h"
#include "util/path_text.h"

namespace ks {
namespace {

namespace fs = std::filesystem;

struct SlashCase {
  // Becomes the test's name suffix, so it must be unique and hold only letters, digits and
  // underscores.
  const char* name;
  std::string base;
  std::string path;
  std::string expected;
};

class ToSlash : public testing::TestWithParam<SlashCase> {};

TEST_P(ToSlash, GivesTheRelativePathWithSlashes) {
  const auto& c = GetParam();
  EXPECT_EQ(to_slash(std::string_view(c.base), std::string_view(c.path)), c.expected);
}

// Parents match by whole components: C:\project\a begins with the characters of C:\proj, yet
// "project" differs from "proj", so the full C:/project/a is expected.
INSTANTIATE_TEST_SUITE_P(
    Cases, ToSlash,
    testing::Values(SlashCase{"inside_base", R"(C:\proj)", R"(C:\proj\lib\main.dart)", "lib/main.dart"},
                    SlashCase{"drive_letter_case_ignored", R"(c:\proj)", R"(C:\proj\lib\main.dart)", "lib/main.dart"},
                    SlashCase{"name_case_matters", R"(C:\Proj)", R"(C:\proj\lib\main.dart)", "C:/proj/lib/main.dart"},
                    SlashCase{"outside_base", R"(C:\proj)", R"(D:\other\a.txt)", "D:/other/a.txt"},
                    SlashCase{"equal_to_base", R"(C:\proj)", R"(C:\proj)", ""},
                    SlashCase{"base_with_trailing_separator", R"(C:\proj\)", R"(C:\proj\a\b)", "a/b"},
                    SlashCase{"mixed_separators", R"(C:/proj)", R"(C:\proj/android\app)", "android/app"},
                    SlashCase{"component_prefix_is_not_a_parent", R"(C:\proj)", R"(C:\project\a)", "C:/project/a"},
                    SlashCase{"unix_paths", "/home/u/app", "/home/u/app/lib/x.dart", "lib/x.dart"},
                    SlashCase{"relative_base_against_absolute", "home/u", "/home/u/x", "/home/u/x"},
                    SlashCase{"drive_relative_is_not_rooted", R"(C:proj)", R"(C:\proj\x)", "C:/proj/x"}),
    [](const auto& info) { return std::string(info.param.name); });

// Names that are no text: a stray or cut-off UTF-8 byte on Linux, an
// unpaired surrogate on Windows, whose names are UTF-16.
std::vector<fs::path> ill_formed_names() {
  if (platform::os_name() == "windows")
    return {std::wstring{L'a', wchar_t{0xD800}}, std::wstring{L'a', wchar_t{0xDC00}}};
  // 0xFF occurs nowhere in UTF-8; 0xC3 opens a two-byte sequence that ends here.
  return {"a\xFF", "a\xC3"};
}

TEST(ToSlash, ShowsIllFormedNamesWithReplacementCharacters) {
  for (const fs::path& name : ill_formed_names()) {
    // One bad unit gives exactly one U+FFFD, and the components around it survive.
    EXPECT_EQ(to_slash(fs::path("/p"), fs::path("/p") / name / "b.txt"), "a\uFFFD/b.txt");
    EXPECT_EQ(display_path(name), "a\uFFFD");
  }
}

}  // namespace
}  // namespace ks
