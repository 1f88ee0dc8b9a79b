/*
 * Tests the text conversions behind the identity edits with small tables of input and exact
 * output: window titles, Android strings, bundle ids, xcconfig values, test hosts and Runner.rc
 * entries. Where a format has both a writer and a reader, the same literals go through both, so
 * quoting changed on one side alone fails here. The tests work on strings in memory, share no
 * state and may run in any order.
 */
#include "project/identity_text.h"

#include <gtest/gtest.h>

#include "util/xml_escape.h"

namespace ks {
namespace {

struct TitleCase {
  std::string title;
  std::string literal;
};

const TitleCase kTitles[] = {
    {"kotlin_app", "kotlin_app"},     {"中文应用", "\\u4e2d\\u6587\\u5e94\\u7528"},
    {"Say \"hi\"", "Say \\\"hi\\\""}, {"C:\\apps", "C:\\\\apps"},
    {"Café ☕", "Caf\\u00e9 \\u2615"}, {"Smile 😀", "Smile \\U0001f600"},
};

TEST(WindowTitle, EscapesToAsciiAndReadsBack) {
  for (const auto& [title, literal] : kTitles) {
    EXPECT_EQ(escape_window_title(title), literal) << title;
    EXPECT_EQ(decode_backslash_escapes(literal), title) << title;
  }
}

TEST(WindowTitle, DecodesOlderAndOddEscapes) {
  const std::pair<std::string, std::string> cases[] = {
      {"\\ud83d\\ude00", "😀"},  // a surrogate pair as older files hold it
      {"a\\ud83db", "ab"},      // a lone surrogate yields nothing
      {"\\u4E2D", "中"},        // upper-case digits
      {"\\u+41", "A"},          // one leading plus
      {"\\u12", "\x12"},        // fewer than four at the end
      {"x\\", "x"},             // a trailing backslash is dropped
      {"\\n\\\"", "n\""},       // any other escaped character is itself
      {"\\Uzz", "Uzz"},         // \U without eight digits keeps its old meaning
      {"\\U0011ffff", ""},      // beyond Unicode
  };
  for (const auto& [literal, title] : cases) EXPECT_EQ(decode_backslash_escapes(literal), title) << literal;
}

// Two layers of escaping apply. The resource compiler's backslashes go on first and XML entities
// second, so a quote becomes \" and then \&quot;. A leading @ or ? is escaped because it would
// start a reference; in "mid@dle?" neither stands first and both stay bare.
TEST(AndroidString, EscapesWhatTheResourceCompilerRejectsAndReadsBack) {
  const std::pair<std::string, std::string> cases[] = {
      {"Tom's App", "Tom\\'s App"},
      {"Say \"hi\"", "Say \\&quot;hi\\&quot;"},
      {"A & B <C>", "A &amp; B &lt;C&gt;"},
      {"@home", "\\@home"},
      {"?why", "\\?why"},
      {"mid@dle?", "mid@dle?"},
      {"back\\slash", "back\\\\slash"},
      {"$1 \\1", "$1 \\\\1"},
  };
  for (const auto& [value, written] : cases) {
    EXPECT_EQ(escape_android_string(value), written) << value;
    // The layers come off in the reverse order: the entities first, then the backslashes.
    EXPECT_EQ(unescape_android_string(xml_unescape(written)), value) << value;
  }
  // Escapes that the writer does not produce stay as written instead of being turned into a
  // newline or an A.
  EXPECT_EQ(unescape_android_string("keep \\n and \\u0041"), "keep \\n and \\u0041");
}

TEST(PbxprojBundleId, RenamesTheIdAndItsDerivedIdsOnly) {
  const std::string text =
      "PRODUCT_BUNDLE_IDENTIFIER = com.example.app;\n"
      "PRODUCT_BUNDLE_IDENTIFIER = \"com.example.app.RunnerTests\";\n"
      "PRODUCT_BUNDLE_IDENTIFIER = com.example.apps;\n"
      "PRODUCT_BUNDLE_IDENTIFIER = \"com.other\";\n";
  EXPECT_EQ(replace_pbxproj_bundle_id(text, "com.example.app", "com.acme.shop"),
            "PRODUCT_BUNDLE_IDENTIFIER = com.acme.shop;\n"
            "PRODUCT_BUNDLE_IDENTIFIER = com.acme.shop.RunnerTests;\n"
            "PRODUCT_BUNDLE_IDENTIFIER = com.example.apps;\n"
            "PRODUCT_BUNDLE_IDENTIFIER = \"com.other\";\n");
  // An empty old id has to leave the text alone; as a pattern it could match anywhere.
  EXPECT_EQ(replace_pbxproj_bundle_id(text, "", "com.acme.shop"), text);
  // The new id is literal text. In a regex replacement "$1" would stand for a captured group and
  // vanish from the result.
  EXPECT_EQ(replace_pbxproj_bundle_id("PRODUCT_BUNDLE_IDENTIFIER = a.b;", "a.b", "x.$1"),
            "PRODUCT_BUNDLE_IDENTIFIER = x.$1;");
}

// The key has to start the line and be complete: an indented PRODUCT_NAME or a PRODUCT_NAME_SUFFIX
// does not count, and a new line is appended. Appending first drops the blank lines at the end, so
// "x\n\n\n" is followed directly by the new setting.
TEST(Xcconfig, SetsTheFirstKeyLineOrAppends) {
  struct Case {
    std::string text, key, value, expected;
  };
  const Case cases[] = {
      {"PRODUCT_NAME=old\n", "PRODUCT_NAME", "New", "PRODUCT_NAME = New\n"},
      {"A = 1\nPRODUCT_NAME = x\nPRODUCT_NAME = y\n", "PRODUCT_NAME", "z",
       "A = 1\nPRODUCT_NAME = z\nPRODUCT_NAME = y\n"},
      {"A = 1\r\nPRODUCT_NAME = x\r\nB = 2\r\n", "PRODUCT_NAME", "z", "A = 1\r\nPRODUCT_NAME = z\nB = 2\r\n"},
      {"  PRODUCT_NAME = x\n", "PRODUCT_NAME", "z", "  PRODUCT_NAME = x\nPRODUCT_NAME = z\n"},
      {"PRODUCT_NAME_SUFFIX = x\n\n\n", "PRODUCT_NAME", "z", "PRODUCT_NAME_SUFFIX = x\nPRODUCT_NAME = z\n"},
      {"PRODUCT_COPYRIGHT = a\n", "PRODUCT_COPYRIGHT", "$1 \\0 © 😀", "PRODUCT_COPYRIGHT = $1 \\0 © 😀\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(set_xcconfig_value(c.text, c.key, c.value), c.expected) << c.text;
}

// Xcode reads "//" in a value as the start of a comment; "/$()/" expands to
// the same two slashes.
TEST(Xcconfig, SlashPairsSurviveXcodesCommentRule) {
  // Three slashes hold two overlapping pairs. Breaking only the first of a///b would leave
  // a/$()//b, still with a comment start, so the expected text has an empty expansion between both
  // pairs.
  const std::pair<std::string, std::string> cases[] = {
      {"© 2026 Acme https://acme.example", "© 2026 Acme https:/$()/acme.example"},
      {"a///b", "a/$()/$()/b"},
      {"one / slash", "one / slash"},
      {"ends with //", "ends with /$()/"},
  };
  for (const auto& [value, written] : cases) {
    EXPECT_EQ(set_xcconfig_value("PRODUCT_COPYRIGHT = x\n", "PRODUCT_COPYRIGHT", value),
              "PRODUCT_COPYRIGHT = " + written + "\n")
        << value;
    EXPECT_EQ(decode_xcconfig_value(written), value) << written;
  }
  // An empty expansion anywhere else is the user's own text.
  EXPECT_EQ(decode_xcconfig_value("$(A)/$()x $()/"), "$(A)/$()x $()/");
}

// A reference needs the dollar sign directly before the bracket and a name inside it, so "$ (1)",
// "$()" and "$5" are plain text.
TEST(BuildSettingReference, PlaceholdersAloneOrInsideTheText) {
  const std::pair<std::string, bool> cases[] = {
      {"${appName}", true},
      {"$(FLAVOR_APP_NAME)", true},
      {"Acme ${flavor}", true},
      {"$(PRODUCT_NAME) Beta", true},
      {"Acme $ (1)", false},
      {"$()", false},
      {"${}", false},
      {"Price $5", false},
      {"", false},
  };
  for (const auto& [text, refers] : cases) EXPECT_EQ(refers_to_build_setting(text), refers) << text;
}

TEST(TestHost, RenamesBothExecutablePathFormsAndNothingElse) {
  struct Case {
    std::string old_name, new_name, text, expected;
  };
  // The folder part of the newer path form; the older form spells it out as Contents/MacOS.
  const std::string current = "$(BUNDLE_EXECUTABLE_FOLDER_PATH)";
  const Case cases[] = {
      {"my_app", "Shop", "TEST_HOST = \"$(BUILT_PRODUCTS_DIR)/my_app.app/" + current + "/my_app\";\n",
       "TEST_HOST = \"$(BUILT_PRODUCTS_DIR)/Shop.app/" + current + "/Shop\";\n"},
      {"my_app", "Shop", "TEST_HOST = \"$(BUILT_PRODUCTS_DIR)/my_app.app/Contents/MacOS/my_app\";\n",
       "TEST_HOST = \"$(BUILT_PRODUCTS_DIR)/Shop.app/Contents/MacOS/Shop\";\n"},
      // Written bare, the path stays bare while it can and is quoted when the
      // new name needs it.
      {"my_app", "Shop", "TEST_HOST = $BUILT_PRODUCTS_DIR/my_app.app/Contents/MacOS/my_app;\n",
       "TEST_HOST = $BUILT_PRODUCTS_DIR/Shop.app/Contents/MacOS/Shop;\n"},
      {"my_app", "My \"Shop\"", "TEST_HOST = $BUILT_PRODUCTS_DIR/my_app.app/Contents/MacOS/my_app;\n",
       "TEST_HOST = \"$BUILT_PRODUCTS_DIR/My \\\"Shop\\\".app/Contents/MacOS/My \\\"Shop\\\"\";\n"},
      // An escaped old name is matched in its written form.
      {"A \"B\"", "C", "TEST_HOST = \"$(BUILT_PRODUCTS_DIR)/A \\\"B\\\".app/" + current + "/A \\\"B\\\"\";\n",
       "TEST_HOST = \"$(BUILT_PRODUCTS_DIR)/C.app/" + current + "/C\";\n"},
      // Other settings that hold the old name, another target's host and the
      // product's file reference stay as they are.
      {"my_app", "Shop",
       "PRODUCT_NAME = my_app;\nTEST_HOST = \"$(BUILT_PRODUCTS_DIR)/other.app/Contents/MacOS/other\";\n"
       "path = \"my_app.app\"; INFOPLIST_KEY_CFBundleDisplayName = \"/my_app.app/Contents/MacOS/my_app\";\n",
       "PRODUCT_NAME = my_app;\nTEST_HOST = \"$(BUILT_PRODUCTS_DIR)/other.app/Contents/MacOS/other\";\n"
       "path = \"my_app.app\"; INFOPLIST_KEY_CFBundleDisplayName = \"/my_app.app/Contents/MacOS/my_app\";\n"},
      {"my_app", "my_app$1", "TEST_HOST = \"/my_app.app/Contents/MacOS/my_app\";",
       "TEST_HOST = \"/my_app$1.app/Contents/MacOS/my_app$1\";"},
  };
  // The function takes the text first, while Case lists the names first. All are strings, so a
  // swapped argument would still compile.
  for (const auto& c : cases) EXPECT_EQ(rename_test_host(c.text, c.old_name, c.new_name), c.expected) << c.text;
}

// Both CompanyName lines with one blank after the comma are rewritten; the line with two blanks
// does not match and keeps its value.
TEST(RunnerRc, SetsEveryValueStringAndReadsItBack) {
  const std::string rc =
      "            VALUE \"CompanyName\", \"com.example\" \"\\0\"\n"
      "            VALUE \"CompanyName\",  \"two blanks\" \"\\0\"\n"
      "            VALUE \"ProductName\", \"a \"\"q\"\" b\" \"\\0\"\n"
      "            VALUE \"CompanyName\", \"second table\" \"\\0\"\n";
  EXPECT_EQ(read_rc_value(rc, "ProductName"), "a \"q\" b");
  EXPECT_EQ(read_rc_value(rc, "LegalCopyright"), "");
  // Blanks around a value are trimmed when it is read.
  EXPECT_EQ(read_rc_value("VALUE \"ProductName\", \"  padded  \"", "ProductName"), "padded");

  // Quotes are doubled and so is the backslash, since a single one at the end would escape the
  // closing quote. "$1" stays literal, and the "\0" after the value is kept.
  const std::string written = set_rc_value(rc, "CompanyName", "Tom \"Q\" 公司 $1\\");
  EXPECT_EQ(written,
            "            VALUE \"CompanyName\", \"Tom \"\"Q\"\" 公司 $1\\\\\" \"\\0\"\n"
            "            VALUE \"CompanyName\",  \"two blanks\" \"\\0\"\n"
            "            VALUE \"ProductName\", \"a \"\"q\"\" b\" \"\\0\"\n"
            "            VALUE \"CompanyName\", \"Tom \"\"Q\"\" 公司 $1\\\\\" \"\\0\"\n");
  EXPECT_EQ(read_rc_value(written, "CompanyName"), "Tom \"Q\" 公司 $1\\");
}

}  // namespace
}  // namespace ks
