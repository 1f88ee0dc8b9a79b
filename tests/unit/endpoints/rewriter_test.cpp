/*
 * Pins down what apply_endpoints accepts, what it changes and what it reports. Each test fills a
 * temporary project, passes it a list of changes, and compares both the outcome and the bytes left
 * on disk, because a refusal must also leave the right files alone. The outcome is either one text
 * line per applied change or a single error message. The last test sends the same work through the
 * command layer and then scans the project, which shows that the scanner sees what the rewriter
 * wrote.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "endpoints/rewriter.h"
#include "support/file_links.h"
#include "support/recording_app.h"
#include "support/scratch_project.h"

namespace ks {
namespace {

using test::ScratchProject;
using Lines = std::vector<std::string>;

// Takes its arguments in the order of the fields of Change: file, line, the address to find, the
// address to put there.
Change change(std::string file, std::uint64_t line, std::string old_address, std::string new_address) {
  return Change{std::move(file), line, std::move(old_address), std::move(new_address)};
}

// Every refusal comes before any file is read: the project here has no files.
TEST(ApplyEndpoints, RefusesBadChangesBeforeTouchingFiles) {
  struct Case {
    std::vector<Change> changes;
    std::string message;
  };
  // Both endings begin with the closing bracket 」, so each case puts 「 and the refused address in
  // front to get the full message.
  const std::string bad_address = "」不是有效地址，需要以 http:// 或 https:// 开头";
  const std::string bad_character = "」包含空格、引号或 $ 等不允许的字符";
  const std::vector<Case> cases = {
      {{change("a.dart", 1, "https://a.cn", "https://")}, "「https://" + bad_address},
      {{change("a.dart", 1, "https://a.cn", "ws://abc")}, "「ws://abc" + bad_address},
      {{change("a.dart", 1, "https://a.cn", "HTTPS://a.cn")}, "「HTTPS://a.cn" + bad_address},
      {{change("a.dart", 1, "https://a.cn", "ftp://a.cn/x")}, "「ftp://a.cn/x" + bad_address},
      {{change("a.dart", 1, "https://a.cn", "https://a b")}, "「https://a b" + bad_character},
      {{change("a.dart", 1, "https://a.cn", "https://a\tb")}, "「https://a\tb" + bad_character},
      {{change("a.dart", 1, "https://a.cn", "https://a\u3000b")}, "「https://a\u3000b" + bad_character},
      {{change("a.dart", 1, "https://a.cn", "https://a\u00a0b")}, "「https://a\u00a0b" + bad_character},
      {{change("a.dart", 1, "https://a.cn", "https://a'b")}, "「https://a'b" + bad_character},
      {{change("a.dart", 1, "https://a.cn", "https://a\"b")}, "「https://a\"b" + bad_character},
      {{change("a.dart", 1, "https://a.cn", "https://a`b")}, "「https://a`b" + bad_character},
      {{change("a.dart", 1, "https://a.cn", "https://a\\b")}, "「https://a\\b" + bad_character},
      {{change("a.dart", 1, "https://a.cn", "https://$b.cn")}, "「https://$b.cn" + bad_character},
      {{change("/abs/a.dart", 1, "https://a.cn", "https://b.cn")}, "非法文件路径 /abs/a.dart"},
      {{change("\\a.dart", 1, "https://a.cn", "https://b.cn")}, "非法文件路径 \\a.dart"},
      {{change("C:x.dart", 1, "https://a.cn", "https://b.cn")}, "非法文件路径 C:x.dart"},
      {{change("c:\\p\\a.dart", 1, "https://a.cn", "https://b.cn")}, "非法文件路径 c:\\p\\a.dart"},
      {{change("\\\\srv\\share\\a.dart", 1, "https://a.cn", "https://b.cn")}, "非法文件路径 \\\\srv\\share\\a.dart"},
      {{change("..", 1, "https://a.cn", "https://b.cn")}, "非法文件路径 .."},
      {{change("lib/../../a.dart", 1, "https://a.cn", "https://b.cn")}, "非法文件路径 lib/../../a.dart"},
      {{change("lib\\..\\a.dart", 1, "https://a.cn", "https://b.cn")}, "非法文件路径 lib\\..\\a.dart"},
      // An empty old address would be inserted at the start of a line.
      {{change("a.dart", 1, "", "https://b.cn")}, "a.dart 里找不到 （文件可能已被修改，请重新扫描）"},
      // An address is found within one line: a line end in it would join lines.
      {{change("a.dart", 1, ";\n", "https://b.cn")}, "a.dart 里找不到 ;\n（文件可能已被修改，请重新扫描）"},
      {{change("a.dart", 1, "https://a.cn\r", "https://b.cn")},
       "a.dart 里找不到 https://a.cn\r（文件可能已被修改，请重新扫描）"},
      // Checks run change by change; the first failure is reported.
      {{change("..", 1, "https://a.cn", "https://b.cn"), change("a.dart", 1, "https://a.cn", "x")}, "非法文件路径 .."},
      {{change("a.dart", 1, "https://a.cn", "https://a.cn"), change("b.dart", 1, "https://a.cn", "ws://ab")},
       "「ws://ab" + bad_address},
  };
  for (const Case& c : cases) {
    ScratchProject tree;
    EXPECT_EQ(apply_endpoints(tree.path(), c.changes), std::unexpected(c.message)) << c.message;
    // The folder must still be empty, so a refused change has not created its target file either.
    EXPECT_TRUE(std::filesystem::is_empty(tree.root()));
  }
}

// The folder a..b holds two dots but is not the component .., so it passes the path check. The
// backslash in the change finds the file written with a forward slash, and the result line repeats
// the path as the caller spelled it.
TEST(ApplyEndpoints, AcceptsShortestAddressInnerDotsAndBackslashes) {
  ScratchProject tree;
  tree.write("a..b/x.dart", "a = 'ws://old';\n");
  EXPECT_EQ(apply_endpoints(tree.path(), {change("a..b\\x.dart", 1, "ws://old", "ws://abcd")}),
            (Lines{"a..b\\x.dart:1  ws://old → ws://abcd"}));
  EXPECT_EQ(tree.read("a..b/x.dart"), "a = 'ws://abcd';\n");
}

TEST(ApplyEndpoints, NothingToDoWritesNothing) {
  ScratchProject tree;
  EXPECT_EQ(apply_endpoints(tree.path(), {}), Lines{});
  // Old and new address are equal, so the change is dropped before its file is opened; otherwise
  // missing.dart would give a read error.
  EXPECT_EQ(apply_endpoints(tree.path(), {change("missing.dart", 3, "https://a.cn", "https://a.cn")}), Lines{});
  EXPECT_TRUE(std::filesystem::is_empty(tree.root()));
}

// One file, its text before and after, and the result lines.
TEST(ApplyEndpoints, EditsOnlyTheAddressOnTheTargetLine) {
  struct Case {
    std::string name;
    std::string before;
    std::vector<Change> changes;
    std::string after;
    Lines lines;
  };
  const std::string n = "https://new.cn";
  const std::vector<Case> cases = {
      {"quote forms, single first",
       "x = \"https://a.cn\" + 'https://a.cn' + https://a.cn\n",
       {change("f", 1, "https://a.cn", n)},
       "x = \"https://a.cn\" + 'https://new.cn' + https://a.cn\n",
       {"f:1  https://a.cn → https://new.cn"}},
      {"double before bare",
       "x = https://a.cn; y = \"https://a.cn\"\n",
       {change("f", 1, "https://a.cn", n)},
       "x = https://a.cn; y = \"https://new.cn\"\n",
       {"f:1  https://a.cn → https://new.cn"}},
      {"first bare only",
       "A=https://a.cn # https://a.cn\n",
       {change("f", 1, "https://a.cn", n)},
       "A=https://new.cn # https://a.cn\n",
       {"f:1  https://a.cn → https://new.cn"}},
      {"two changes on one line",
       "m('https://a.cn', 'https://a.cn')\n",
       {change("f", 1, "https://a.cn", "https://b.cn"), change("f", 1, "https://a.cn", "https://c.cn")},
       "m('https://b.cn', 'https://c.cn')\n",
       {"f:1  https://a.cn → https://b.cn", "f:1  https://a.cn → https://c.cn"}},
      {"line 0 searches",
       "a\n'https://a.cn'\n",
       {change("f", 0, "https://a.cn", n)},
       "a\n'https://new.cn'\n",
       {"f:2  https://a.cn → https://new.cn"}},
      {"past the end searches",
       "a\n'https://a.cn'",
       {change("f", 9, "https://a.cn", n)},
       "a\n'https://new.cn'",
       {"f:2  https://a.cn → https://new.cn"}},
      {"wrong line searches",
       "'https://a.cn'\nb\n",
       {change("f", 2, "https://a.cn", n)},
       "'https://new.cn'\nb\n",
       {"f:1  https://a.cn → https://new.cn"}},
      {"given line among two",
       "'https://a.cn'\n'https://a.cn'\n",
       {change("f", 2, "https://a.cn", n)},
       "'https://a.cn'\n'https://new.cn'\n",
       {"f:2  https://a.cn → https://new.cn"}},
      {"CRLF, BOM and no final LF kept",
       "\xEF\xBB\xBF"
       "a\r\n\r\nb = 'https://a.cn'\r\nc",
       {change("f", 3, "https://a.cn", n)},
       "\xEF\xBB\xBF"
       "a\r\n\r\nb = 'https://new.cn'\r\nc",
       {"f:3  https://a.cn → https://new.cn"}},
      {"lone CR is not a line end",
       "a\rb = 'https://a.cn'\n",
       {change("f", 1, "https://a.cn", n)},
       "a\rb = 'https://new.cn'\n",
       {"f:1  https://a.cn → https://new.cn"}},
  };
  for (const Case& c : cases) {
    ScratchProject tree;
    tree.write("f", c.before);
    EXPECT_EQ(apply_endpoints(tree.path(), c.changes), c.lines) << c.name;
    // Comparing the whole file also covers the byte-order mark, the CR LF pairs and a missing
    // final line end, which an edit must carry over.
    EXPECT_EQ(tree.read("f"), c.after) << c.name;
  }
}

TEST(ApplyEndpoints, AmbiguousOrMissingAddressLeavesFileAlone) {
  ScratchProject tree;
  tree.write("f", "'https://a.cn'\nx\n'https://a.cn'\n");
  for (const Change& c :
       {change("f", 2, "https://a.cn", "https://b.cn"), change("f", 0, "https://z.cn", "https://b.cn")}) {
    EXPECT_EQ(apply_endpoints(tree.path(), {c}),
              std::unexpected("f 里找不到 " + c.old + "（文件可能已被修改，请重新扫描）"));
  }
  EXPECT_EQ(tree.read("f"), "'https://a.cn'\nx\n'https://a.cn'\n");
}

// Groups run in byte-wise order of the file texts; a failure keeps what was
// written before it and does not touch the rest.
TEST(ApplyEndpoints, StopsAtFirstFailingFileKeepingEarlierWrites) {
  ScratchProject tree;
  tree.write("lib/a.dart", "'https://a.cn'\n")
      .write("lib/b.dart", "'https://b.cn'\n")
      .write("lib/c.dart", "'https://c.cn'\n");
  // The changes are listed c, b, a but run a, b, c. The address for b is not in its file, so a is
  // already written when the run stops and c is never reached, although its change is valid.
  const auto outcome = apply_endpoints(tree.path(), {change("lib/c.dart", 1, "https://c.cn", "https://c2.cn"),
                                                     change("lib/b.dart", 1, "https://gone.cn", "https://b2.cn"),
                                                     change("lib/a.dart", 1, "https://a.cn", "https://a2.cn")});
  EXPECT_EQ(outcome,
            std::unexpected(std::string("lib/b.dart 里找不到 https://gone.cn（文件可能已被修改，请重新扫描）")));
  EXPECT_EQ(tree.read("lib/a.dart"), "'https://a2.cn'\n");
  EXPECT_EQ(tree.read("lib/b.dart"), "'https://b.cn'\n");
  EXPECT_EQ(tree.read("lib/c.dart"), "'https://c.cn'\n");
}

TEST(ApplyEndpoints, UnreadableFileGivesReadMessage) {
  ScratchProject tree;
  // The byte 0xFF cannot occur in UTF-8, so the file counts as unreadable even though the address
  // in it is plain ASCII.
  tree.write("bad.dart", "'https://a.cn' \xff\n");
  for (const std::string file : {"bad.dart", "missing.dart"}) {
    const auto outcome = apply_endpoints(tree.path(), {change(file, 1, "https://a.cn", "https://b.cn")});
    ASSERT_FALSE(outcome.has_value());
    // Only the start of the message is compared, because the reason after the colon differs
    // between a missing file and an ill-formed one.
    EXPECT_TRUE(outcome.error().starts_with("读取失败 " + (tree.root() / file).string() + ": ")) << outcome.error();
  }
  EXPECT_EQ(tree.read("bad.dart"), "'https://a.cn' \xff\n");
}

// A cloned project may carry links: a source file, a folder under lib/ or
// lib/ itself may lead out of the project. Such a file is refused with the
// write message and the outside keeps its bytes; a link inside is followed.
TEST(ApplyEndpoints, LinksLeadingOutOfTheProjectAreRefused) {
  if (const auto& why = test::links_unavailable()) GTEST_SKIP() << *why;
  // file is the path as the change gives it; moved_out is the file or folder that is moved out of
  // the project, at or above that file.
  struct Case {
    std::string file;
    std::string moved_out;
  };
  const std::vector<Case> cases{{"lib/config.dart", "lib/config.dart"},
                                {"lib/net/api.dart", "lib/net"},
                                {"lib/net/api.dart", "lib"},
                                {"lib\\net\\api.dart", "lib/net"}};
  for (const Case& c : cases) {
    ScratchProject tree;
    std::string file = c.file;
    // The file is created under forward slashes, while the change below keeps the spelling of the
    // case, so the last case reaches a moved folder through backslashes.
    std::ranges::replace(file, '\\', '/');
    tree.write(file, "const base = 'https://a.cn';\n");
    tree.move_outside(c.moved_out);
    // Taken after the move and before the call, so that the comparison at the end shows any write
    // that went through the link.
    const auto outside_before = test::tree_files(tree.outside());
    const auto outcome = apply_endpoints(tree.path(), {change(c.file, 1, "https://a.cn", "https://b.cn")});
    ASSERT_FALSE(outcome) << c.file;
    // Separators in the message may differ by platform, so both sides are brought to forward
    // slashes first.
    EXPECT_EQ(test::with_forward_slashes(outcome.error()),
              test::with_forward_slashes("写入失败 " + tree.path() + "/" + file + ": 路径指向项目文件夹之外"))
        << c.file;
    EXPECT_EQ(test::tree_files(tree.outside()), outside_before) << c.moved_out;
  }

  ScratchProject tree;
  tree.write("lib/net/api.dart", "const base = 'https://a.cn';\n");
  const auto moved = tree.move_inside("lib/net");
  ASSERT_TRUE(apply_endpoints(tree.path(), {change("lib/net/api.dart", 1, "https://a.cn", "https://b.cn")}));
  // Read at the place the folder was moved to, which shows that the edit reached the real file and
  // did not put a new one in place of the link.
  EXPECT_EQ(test::read_bytes(moved / "api.dart"), "const base = 'https://b.cn';\n");
}

// The command surface reads changes as objects or arrays of four values.
TEST(EndpointCommands, ReadChangesInBothFormsAndAnswerJson) {
  ScratchProject tree;
  // The empty pubspec.yaml is needed for the scan further down, which refuses a folder without
  // that file.
  tree.write("pubspec.yaml", "")
      .write("lib/api.dart", "const baseUrl = 'https://a.cn';\nconst b = 'https://b.cn/api';\n");
  // The object form carries an extra key x, which must be ignored. The array form gives file,
  // line, old and new by position.
  const Answer applied = test::invoke_command(
      "apply_endpoints",
      Json{
          {"path", tree.path()},
          {"changes",
           Json::array(
               {Json{
                    {"file", "lib/api.dart"}, {"line", 1}, {"old", "https://a.cn"}, {"new", "https://a2.cn"}, {"x", 1}},
                Json::array({"lib/api.dart", 2, "https://b.cn/api", "https://b2.cn/api"})})}});
  ASSERT_TRUE(applied.ok) << applied.json;
  EXPECT_EQ(*parse_json(applied.json), Json::array({"lib/api.dart:1  https://a.cn → https://a2.cn",
                                                    "lib/api.dart:2  https://b.cn/api → https://b2.cn/api"}));

  const Answer scanned = test::invoke_command("scan_endpoints", Json{{"path", tree.path()}});
  ASSERT_TRUE(scanned.ok);
  // Compared as text, so the order of the keys and the compact form are fixed along with the
  // values.
  EXPECT_EQ(scanned.json,
            R"([{"file":"lib/api.dart","line":1,"name":"baseUrl","value":"https://a2.cn","kind":"dart","likely":true,)"
            R"("snippet":"const baseUrl = 'https://a2.cn';"},{"file":"lib/api.dart","line":2,"name":"b",)"
            R"("value":"https://b2.cn/api","kind":"dart","likely":true,"snippet":"const b = 'https://b2.cn/api';"}])");
}

}  // namespace
}  // namespace ks
