#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>

#include "support/temp_home.h"
#include "util/base64.h"
#include "util/error_text.h"
#include "util/files.h"
#include "util/image_data_url.h"
#include "util/path_text.h"
#include "util/relative_path.h"
#include "util/split_args.h"
#include "util/xml_escape.h"

namespace ks {
namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------- split_args

struct SplitCase {
  const char* name;
  std::string text;
  std::vector<std::string> args;
};

class SplitArgs : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitArgs, SplitsLikeTheUserMeansIt) { EXPECT_EQ(split_args(GetParam().text), GetParam().args); }

INSTANTIATE_TEST_SUITE_P(
    Cases, SplitArgs,
    testing::Values(SplitCase{"both_quote_kinds", R"(a "b c" 'd e')", {"a", "b c", "d e"}},
                    SplitCase{"touching_parts_join", R"(x"y z"w)", {"xy zw"}},
                    SplitCase{"empty_quotes", R"("")", {""}},
                    SplitCase{"two_empty_quotes", R"("" "")", {"", ""}},
                    SplitCase{"empty_text", "", {}},
                    SplitCase{"only_blanks", " \t\u3000 ", {}},
                    SplitCase{"apostrophe_inside_double_quotes", R"("it's")", {"it's"}},
                    SplitCase{"backslash_is_ordinary", "a\\ b", {"a\\", "b"}},
                    SplitCase{"unclosed_quote_runs_to_end", "\"abc def", {"abc def"}},
                    SplitCase{"unicode_separators", "a\tb\nc\u3000d\u00A0e", {"a", "b", "c", "d", "e"}},
                    SplitCase{"non_ascii_kept", "--dart-define=名字=值 '空 格'", {"--dart-define=名字=值", "空 格"}},
                    SplitCase{"zero_width_space_is_not_a_separator", "a\u200Bb", {"a\u200Bb"}}),
    [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------------------ XML

TEST(XmlEscape, EscapesFourCharactersAndKeepsTheApostrophe) {
  EXPECT_EQ(xml_escape(R"(a&b<c>d"e'f)"), "a&amp;b&lt;c&gt;d&quot;e'f");
  EXPECT_EQ(xml_escape("&lt;"), "&amp;lt;");
}

TEST(XmlUnescape, UndoesOneLevelAndKeepsNumericReferences) {
  EXPECT_EQ(xml_unescape("&amp;quot;"), "&quot;");
  EXPECT_EQ(xml_unescape("&#39;"), "&#39;");
  EXPECT_EQ(xml_unescape("&lt;a&gt; &quot;b&quot; &apos;c&apos; &amp;amp;"), "<a> \"b\" 'c' &amp;");
  EXPECT_EQ(xml_unescape(xml_escape("名 & <x> \"y\"")), "名 & <x> \"y\"");
}

// ------------------------------------------------------------------- to_slash

struct SlashCase {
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

TEST(ToSlash, ShowsIllFormedNamesWithReplacementCharacters) {
  EXPECT_EQ(to_slash(fs::path("/p"), fs::path("/p/a\xFF.txt")), "a\uFFFD.txt");
  EXPECT_EQ(display_path(fs::path("/x/\xC3")), "/x/\uFFFD");
}

TEST(PathFromText, KeepsUtf8NamesIntact) {
  EXPECT_EQ(display_path(*path_from_text("/项目/图标.png")), "/项目/图标.png");
  EXPECT_EQ(path_from_text("/项目/图标.png")->filename(), *path_from_text("图标.png"));
}

// ---------------------------------------------------------------------- files

class TempFolder : public testing::Test {
 protected:
  TempFolder() : root_(home_.path() / "work") { fs::create_directories(root_); }
  static std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  static void put(const fs::path& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  test::TempHome home_;
  fs::path root_;
};

using WriteFile = TempFolder;

TEST_F(WriteFile, CreatesMissingFoldersAndReplacesLongerContents) {
  const auto path = root_ / "a" / "b" / "c.txt";
  ASSERT_TRUE(write_file(path, "a much longer first version").has_value());
  ASSERT_TRUE(write_file(path, "short").has_value());
  EXPECT_EQ(contents(path), "short");
  // Only the file itself is left: no temporary file beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(path.parent_path()), {}), 1);
}

TEST_F(WriteFile, ParentThatIsAFileGivesTheFolderMessage) {
  put(root_ / "file", "x");
  const auto target = root_ / "file" / "sub" / "a.txt";
  const auto written = write_file(target, "data");
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error(), "创建目录失败 " + (root_ / "file" / "sub").string() + ": Not a directory (os error 20)");
}

TEST_F(WriteFile, TargetThatIsAFolderGivesTheWriteMessageAndLeavesNothingBehind) {
  fs::create_directories(root_ / "dir.txt");
  const auto written = write_file(root_ / "dir.txt", "data");
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error(), "写入失败 " + (root_ / "dir.txt").string() + ": Is a directory (os error 21)");
  EXPECT_TRUE(fs::is_empty(root_ / "dir.txt"));
  EXPECT_EQ(std::distance(fs::directory_iterator(root_), {}), 1);
}

TEST_F(WriteFile, KeepsPermissionBitsAndWritesThroughALink) {
  const auto real = root_ / "real.sh";
  put(real, "old");
  fs::permissions(real, fs::perms::owner_all | fs::perms::group_read);
  fs::create_symlink(real, root_ / "link.sh");
  ASSERT_TRUE(write_file(root_ / "link.sh", "new").has_value());
  EXPECT_TRUE(fs::is_symlink(root_ / "link.sh"));
  EXPECT_EQ(contents(real), "new");
  EXPECT_EQ(fs::status(real).permissions(), fs::perms::owner_all | fs::perms::group_read);
}

// Targets write_file must refuse, never replace: the message carries the
// system's text, and the node and its folder stay as they were.
struct RefusedTarget {
  const char* name;
  std::function<void(const fs::path& target)> make;  // creates `target` (and what it points to)
  std::string error;                                 // after "写入失败 {target}: "
};

class WriteFileRefuses : public TempFolder, public testing::WithParamInterface<RefusedTarget> {};

void PrintTo(const RefusedTarget& c, std::ostream* out) { *out << c.name; }

TEST_P(WriteFileRefuses, TargetsItMayNotReplace) {
  const fs::path target = root_ / "settings.json";
  GetParam().make(target);
  const auto before = fs::symlink_status(target).type();
  const auto entries = std::distance(fs::directory_iterator(root_), {});

  const auto written = write_file(target, "{}");
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error(), "写入失败 " + target.string() + ": " + GetParam().error);
  EXPECT_EQ(fs::symlink_status(target).type(), before);
  EXPECT_EQ(std::distance(fs::directory_iterator(root_), {}), entries);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WriteFileRefuses,
    testing::Values(
        RefusedTarget{"read_only_file",
                      [](const fs::path& target) {
                        std::ofstream(target) << "old";
                        fs::permissions(target, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
                      },
                      "Permission denied (os error 13)"},
        RefusedTarget{"fifo", [](const fs::path& target) { ASSERT_EQ(::mkfifo(target.c_str(), 0600), 0); },
                      "Invalid argument (os error 22)"},
        RefusedTarget{"link_to_a_fifo",
                      [](const fs::path& target) {
                        ASSERT_EQ(::mkfifo((target.parent_path() / "pipe").c_str(), 0600), 0);
                        fs::create_symlink("pipe", target);
                      },
                      "Invalid argument (os error 22)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WriteFile, KeepsOwnerAndGroupWhereTheProcessMay) {
  if (::geteuid() != 0) GTEST_SKIP() << "only the administrator may give a file to another user";
  const auto path = root_ / "project.yaml";
  put(path, "old");
  ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
  ASSERT_TRUE(write_file(path, "new").has_value());
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, 65534u);
  EXPECT_EQ(info.st_gid, 65534u);
  EXPECT_EQ(contents(path), "new");
}

TEST_F(WriteFile, ReplacesAHardLinkedFileUnderItsOwnNameOnly) {
  put(root_ / "a.txt", "old");
  fs::create_hard_link(root_ / "a.txt", root_ / "b.txt");
  ASSERT_TRUE(write_file(root_ / "a.txt", "new").has_value());
  EXPECT_EQ(contents(root_ / "a.txt"), "new");
  EXPECT_EQ(contents(root_ / "b.txt"), "old");
}

using ReadFile = TempFolder;

TEST_F(ReadFile, ReadsBytesAndRefusesFoldersAndMissingFiles) {
  put(root_ / "bin", std::string("\0\xFF\n", 3));
  EXPECT_EQ(read_file(root_ / "bin").value(), std::string("\0\xFF\n", 3));
  EXPECT_EQ(read_file(root_).error(), std::errc::is_a_directory);
  EXPECT_EQ(read_file(root_ / "missing").error(), std::errc::no_such_file_or_directory);
}

// ------------------------------------------------------------- image_data_url

struct ImageCase {
  const char* name;
  std::string file_name;
  std::string bytes;
  std::optional<std::string> expected;
};

class ImageDataUrl : public TempFolder, public testing::WithParamInterface<ImageCase> {};

TEST_P(ImageDataUrl, BuildsTheUrlFromTheNameNotTheContents) {
  const auto& c = GetParam();
  put(root_ / c.file_name, c.bytes);
  EXPECT_EQ(image_data_url(root_ / c.file_name), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ImageDataUrl,
    testing::Values(ImageCase{"upper_png", "icon.PNG", "abc", "data:image/png;base64,YWJj"},
                    ImageCase{"upper_jpg", "photo.JPG", "ab", "data:image/jpeg;base64,YWI="},
                    ImageCase{"jpeg", "a.jpeg", "a", "data:image/jpeg;base64,YQ=="},
                    ImageCase{"webp", "a.webp", "abcd", "data:image/webp;base64,YWJjZA=="},
                    ImageCase{"gif_named_gif_is_png", "logo.gif", "GIF89a", "data:image/png;base64,R0lGODlh"},
                    ImageCase{"empty_png", "a.png", "", "data:image/png;base64,"},
                    ImageCase{"trailing_dot", "a.", "a", "data:image/png;base64,YQ=="},
                    ImageCase{"no_extension", "icon", "abc", std::nullopt},
                    ImageCase{"only_leading_dot", ".png", "abc", std::nullopt},
                    ImageCase{"binary_bytes", "b.png", std::string("\0\xFF\xFE", 3), "data:image/png;base64,AP/+"}),
    [](const auto& info) { return std::string(info.param.name); });

using ImageDataUrlFailure = TempFolder;

TEST_F(ImageDataUrlFailure, GivesNothingForAMissingFileOrAFolder) {
  EXPECT_EQ(image_data_url(root_ / "missing.png"), std::nullopt);
  fs::create_directories(root_ / "x.png");
  EXPECT_EQ(image_data_url(root_ / "x.png"), std::nullopt);
}

TEST_F(ImageDataUrlFailure, GivesNothingForAFileOverTheLimit) {
  put(root_ / "big.png", "");
  fs::resize_file(root_ / "big.png", kImageFileLimit);
  const auto url = image_data_url(root_ / "big.png");
  ASSERT_TRUE(url.has_value());
  EXPECT_EQ(url->size(), std::string("data:image/png;base64,").size() + (kImageFileLimit + 2) / 3 * 4);

  fs::resize_file(root_ / "big.png", kImageFileLimit + 1);
  EXPECT_EQ(image_data_url(root_ / "big.png"), std::nullopt);
}

TEST(Base64, EncodesWithPaddingAndNoLineBreaks) {
  EXPECT_EQ(base64_encode(""), "");
  EXPECT_EQ(base64_encode("f"), "Zg==");
  EXPECT_EQ(base64_encode("fo"), "Zm8=");
  EXPECT_EQ(base64_encode("foo"), "Zm9v");
  const std::string long_text(100, 'x');
  EXPECT_EQ(base64_encode(long_text).find('\n'), std::string::npos);
  EXPECT_EQ(base64_encode(long_text).size(), 136u);
}

// --------------------------------------------------------------------- errors

TEST(ErrorText, JoinsContextAndSystemMessageWithTheCode) {
  const std::error_code denied(13, std::system_category());
  EXPECT_EQ(os_error_text(denied), "Permission denied (os error 13)");
  EXPECT_EQ(error_context("读取失败 /a/b", denied), "读取失败 /a/b: Permission denied (os error 13)");
  EXPECT_EQ(error_context("保存失败 x", "program not found"), "保存失败 x: program not found");
}

TEST(ErrorText, WithContextPassesValuesThrough) {
  EXPECT_EQ(with_context(std::expected<int, std::error_code>(7), "遍历目录失败").value(), 7);
  const auto failed = with_context(
      std::expected<int, std::error_code>(std::unexpected(std::error_code(2, std::system_category()))), "遍历目录失败");
  EXPECT_EQ(failed.error(), "遍历目录失败: No such file or directory (os error 2)");
}

}  // namespace
}  // namespace ks
