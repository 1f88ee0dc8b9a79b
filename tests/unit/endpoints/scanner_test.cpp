/*
 * Covers the endpoint scan from whole projects down to its single rules. The project tests write
 * files into a temporary folder and compare the findings of scan_endpoints, including their order,
 * the choice of files and the limits. Others call the line scanners directly through a text and a
 * findings vector that is appended to, or ask is_likely_endpoint, is_ignored_host and line_snippet
 * about single values. Large, ill-formed and deeply nested inputs near the end guard against
 * crashes, endless walks and slow matching.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "endpoints/endpoint_patterns.h"
#include "endpoints/scanner.h"
#include "support/file_links.h"
#include "support/scratch_project.h"
#include "util/json.h"

namespace ks {
namespace {

using test::ScratchProject;

std::string repeat(std::string_view text, std::size_t times) {
  std::string out;
  out.reserve(text.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += text;
  return out;
}

// A failed scan is recorded as a test failure and then read as an empty list, so the caller can go
// on. The error is touched only on failure, since gtest evaluates the streamed part only then.
std::vector<EndpointFinding> scan(const ScratchProject& tree) {
  auto findings = scan_endpoints(tree.path());
  EXPECT_TRUE(findings.has_value()) << findings.error();
  return findings.value_or(std::vector<EndpointFinding>{});
}

// The arguments follow the order of the fields of EndpointFinding, which is filled by position; a
// field moved there needs the same move here.
EndpointFinding finding(std::string file, std::uint64_t line, std::string name, std::string value, std::string kind,
                        bool likely, std::string snippet) {
  return {std::move(file), line, std::move(name), std::move(value), std::move(kind), likely, std::move(snippet)};
}

constexpr std::string_view API_DART =
    "import 'package:http/http.dart';\n"
    "// const old = 'https://old.myapp.cn/api';\n"
    "/* 'https://block.myapp.cn/api' */\n"
    " * 'https://star.myapp.cn/api'\n"
    "class Api {\n"
    "  static const baseUrl = 'https://api.myapp.cn/v1'; // comment\n"
    "  static const pair = ['http://a.myapp.cn:81', \"http://b.myapp.cn/api/x\"];\n"
    "  static const define = String.fromEnvironment('API_URL', defaultValue: 'https://dev.myapp.cn');\n"
    "  static const map = {'upload.host': \"https://up.myapp.cn\"};\n"
    "  static const privacyUrl = 'https://myapp.cn/privacy.html';\n"
    "  static const docs = 'https://docs.flutter.dev/x';\n"
    "  static const mirror = 'https://notflutter.dev/x';\n"
    "  static const interp = 'https://$host/api';\n"
    "  static const server =\n"
    "\n"
    "      'https://next.myapp.cn';\n"
    "  static const call = f('https://call.myapp.cn/about');\n"
    "}\n";

// One project with every kind of file, place and rule the scan knows; the
// whole reply is compared, order included.
TEST(ScanEndpoints, FindsEveryKindInReplyOrder) {
  ScratchProject tree;
  // The character 长 takes three bytes in UTF-8, so the snippet of this line shows whether the cut
  // counts characters or bytes.
  const std::string long_line = "const 接口 = 'https://cjk.myapp.cn/api'; // " + repeat("长", 200);
  // Many of these files must give nothing: generated Dart names, localizations, a .txt file, a
  // hidden folder, the hidden config/.env, a folder other than the known ones, and .ENV.upper with
  // its capitals. big.json is left out for its 600 KiB of padding, while .env.big, also padded
  // with 600 KiB, is still read because the size limit does not apply in the project folder
  // itself.
  tree.write("pubspec.yaml", "name: demo\n")
      .write("lib/api.dart", API_DART)
      .write("lib/Push.DART", "const wsUrl = \"wss://push.myapp.cn/ws\";\n")
      .write("lib/api.g.dart", "const generated = 'https://gen.myapp.cn/api';\n")
      .write("lib/l10n/app_localizations_en.dart", "const t = 'https://l10n.myapp.cn/api';\n")
      .write("lib/crlf.dart", "const a = 1;\r\nconst host = 'http://localhost:3000';\r\n")
      .write("lib/long.dart", long_line + "\n")
      .write("lib/readme.txt", "'https://txt.myapp.cn/api'\n")
      .write("assets/config.json",
             "{\n  \"apiBase\": \"https://json.myapp.cn\",\n  \"logo\": \"https://cdn.myapp.cn/logo.PNG\",\n"
             "  \"nested\": {\"socket\": \"ws://10.1.2.3:9000\"}\n}\n")
      .write("assets/big.json", "{\"api\": \"https://big-json.myapp.cn/api\"}" + std::string(600 * 1024, ' '))
      .write("assets/.hidden/x.json", "{\"api\": \"https://hidden.myapp.cn/api\"}")
      .write("assets/app.properties", "server.url=https://props.myapp.cn/api\n# API=https://commented.myapp.cn\n")
      .write("config/.env", "API=https://dot-env-in-config.myapp.cn\n")
      .write("config/prod.env", "export API_BASE=\"https://prod.myapp.cn\"#x\r\nEMPTY=\r\n")
      .write("config/app.yaml", "api:\n  host: 'https://yaml.myapp.cn/v2/'\n  home: https://www.myapp.cn # site\n")
      .write("other/api.dart", "const api = 'https://other.myapp.cn/api';\n")
      .write(".env.production", "API=https://root.myapp.cn\n")
      .write(".env.big", "BIG_API=https://big.myapp.cn\n" + repeat("# padding\n", 60 * 1024))
      .write(".ENV.upper", "API=https://upper.myapp.cn\n")
      .write("outside.dart", "const api = 'https://linked.myapp.cn/api';\n");
  // A link is not followed; where none can be made the scan is the same
  // (under Wine a link to a file looks like the file itself).
  if (!test::links_unavailable() && !test::dangling_links_hidden()) {
    // outside.dart lies directly in the project folder, where Dart files are not scanned, so its
    // address could show up only through this link.
    test::make_link(tree.root() / "outside.dart", tree.root() / "lib" / "linked.dart");
  }

  // Likely findings come first, then the unlikely ones starting with logo. Within each group files
  // are in byte order, which puts lib/Push.DART before lib/api.dart because capitals sort before
  // small letters, and findings of one file follow their lines. In long.dart the text before the
  // repeated character is 42 characters long, which leaves 160 - 42 = 118 repeats in the snippet.
  const std::vector<EndpointFinding> expected = {
      finding(".env.big", 1, "BIG_API", "https://big.myapp.cn", "env", true, "BIG_API=https://big.myapp.cn"),
      finding(".env.production", 1, "API", "https://root.myapp.cn", "env", true, "API=https://root.myapp.cn"),
      finding("assets/app.properties", 1, "server.url", "https://props.myapp.cn/api", "env", true,
              "server.url=https://props.myapp.cn/api"),
      finding("assets/config.json", 2, "apiBase", "https://json.myapp.cn", "json", true,
              "\"apiBase\": \"https://json.myapp.cn\","),
      finding("assets/config.json", 4, "socket", "ws://10.1.2.3:9000", "json", true,
              "\"nested\": {\"socket\": \"ws://10.1.2.3:9000\"}"),
      finding("config/app.yaml", 2, "host", "https://yaml.myapp.cn/v2/", "yaml", true,
              "host: 'https://yaml.myapp.cn/v2/'"),
      finding("config/prod.env", 1, "API_BASE", "https://prod.myapp.cn", "env", true,
              "export API_BASE=\"https://prod.myapp.cn\"#x"),
      finding("lib/Push.DART", 1, "wsUrl", "wss://push.myapp.cn/ws", "dart", true,
              "const wsUrl = \"wss://push.myapp.cn/ws\";"),
      finding("lib/api.dart", 6, "baseUrl", "https://api.myapp.cn/v1", "dart", true,
              "static const baseUrl = 'https://api.myapp.cn/v1'; // comment"),
      finding("lib/api.dart", 7, "pair", "http://a.myapp.cn:81", "dart", true,
              "static const pair = ['http://a.myapp.cn:81', \"http://b.myapp.cn/api/x\"];"),
      // The last ":" before it is the port's, so the name is the word before that.
      finding("lib/api.dart", 7, "cn", "http://b.myapp.cn/api/x", "dart", true,
              "static const pair = ['http://a.myapp.cn:81', \"http://b.myapp.cn/api/x\"];"),
      finding("lib/api.dart", 8, "API_URL", "https://dev.myapp.cn", "define", true,
              "static const define = String.fromEnvironment('API_URL', defaultValue: 'https://dev.myapp.cn');"),
      finding("lib/api.dart", 9, "upload.host", "https://up.myapp.cn", "dart", true,
              "static const map = {'upload.host': \"https://up.myapp.cn\"};"),
      finding("lib/api.dart", 16, "server", "https://next.myapp.cn", "dart", true, "'https://next.myapp.cn';"),
      finding("lib/crlf.dart", 2, "host", "http://localhost:3000", "dart", true,
              "const host = 'http://localhost:3000';"),
      finding("lib/long.dart", 1, "接口", "https://cjk.myapp.cn/api", "dart", true,
              "const 接口 = 'https://cjk.myapp.cn/api'; // " + repeat("长", 160 - 42)),
      finding("assets/config.json", 3, "logo", "https://cdn.myapp.cn/logo.PNG", "json", false,
              "\"logo\": \"https://cdn.myapp.cn/logo.PNG\","),
      finding("config/app.yaml", 3, "home", "https://www.myapp.cn", "yaml", false, "home: https://www.myapp.cn # site"),
      finding("lib/api.dart", 10, "privacyUrl", "https://myapp.cn/privacy.html", "dart", false,
              "static const privacyUrl = 'https://myapp.cn/privacy.html';"),
      finding("lib/api.dart", 12, "mirror", "https://notflutter.dev/x", "dart", false,
              "static const mirror = 'https://notflutter.dev/x';"),
      finding("lib/api.dart", 17, "call", "https://call.myapp.cn/about", "dart", false,
              "static const call = f('https://call.myapp.cn/about');"),
  };
  const auto found = scan(tree);
  // Both sides are turned into indented JSON, so a failure shows the differing lines and not two
  // long dumps.
  EXPECT_EQ(to_pretty_json(write_value(found)).value(), to_pretty_json(write_value(expected)).value());
}

TEST(ScanEndpoints, RefusesFolderWithoutPubspecFile) {
  ScratchProject tree;
  tree.write("lib/api.dart", "const api = 'https://api.myapp.cn';\n");
  // A folder named pubspec.yaml must not pass for the file.
  std::filesystem::create_directory(tree.root() / "pubspec.yaml");
  EXPECT_EQ(scan_endpoints(tree.path()), std::unexpected(std::string("不是 Flutter 项目")));
  EXPECT_EQ(scan_endpoints((tree.root() / "missing").string()), std::unexpected(std::string("不是 Flutter 项目")));
}

// A link is good enough for pubspec.yaml, unlike for source files, which are not read through
// links. The address in README.md stays unreported, so the scan succeeds with an empty list.
TEST(ScanEndpoints, PubspecLinkCountsAndEmptyProjectGivesNothing) {
  if (const auto& why = test::links_unavailable()) GTEST_SKIP() << *why;
  ScratchProject tree;
  tree.write("real-pubspec.yaml", "name: x\n").write("README.md", "'https://api.myapp.cn'\n");
  test::make_link(tree.root() / "real-pubspec.yaml", tree.root() / "pubspec.yaml");
  EXPECT_EQ(scan(tree), std::vector<EndpointFinding>{});
}

// Which file names get which scan; one address per file.
TEST(ScanEndpoints, ChoosesScanByLowerCaseName) {
  struct Case {
    std::string file;
    std::string content;
    std::string kind;  // empty: not scanned
  };
  // Both the ending and the known generated-file names are compared after lower-casing, so A.Dart
  // is scanned and App_Localizations.dart is not. The lower-casing has to be the Unicode one for
  // the Kelvin sign case: an ASCII-only version would miss the .mocks.dart ending and scan the
  // file. env.txt shows that a folder of settings does not make every file in it count.
  const std::vector<Case> cases = {
      {"lib/a.dart", "var api = 'https://api.x.cn';", "dart"},
      {"lib/A.Dart", "var api = 'https://api.x.cn';", "dart"},
      {"lib/m.g.dart", "var api = 'https://api.x.cn';", ""},
      {"lib/m.freezed.dart", "var api = 'https://api.x.cn';", ""},
      {"lib/m.gr.dart", "var api = 'https://api.x.cn';", ""},
      {"lib/m.MOC\u212AS.dart", "var api = 'https://api.x.cn';", ""},  // Kelvin sign lower-cases to "k"
      {"lib/m.pb.dart", "var api = 'https://api.x.cn';", ""},
      {"lib/m.config.dart", "var api = 'https://api.x.cn';", ""},
      {"lib/messages_all.dart", "var api = 'https://api.x.cn';", ""},
      {"lib/App_Localizations.dart", "var api = 'https://api.x.cn';", ""},
      {"assets/a.JSON", "{\"api\": \"https://api.x.cn\"}", "json"},
      {"config/a.yml", "api: https://api.x.cn", "yaml"},
      {"configs/a.YAML", "api: https://api.x.cn", "yaml"},
      {"env/prod.ENV", "API=https://api.x.cn", "env"},
      {"environment/a.properties", "api=https://api.x.cn", "env"},
      {"environment/env.txt", "API=https://api.x.cn", ""},
  };
  for (const Case& c : cases) {
    ScratchProject tree;
    tree.write("pubspec.yaml", "").write(c.file, c.content);
    const auto found = scan(tree);
    if (c.kind.empty()) {
      EXPECT_TRUE(found.empty()) << c.file;
    } else {
      // Stops the test on a wrong count, because found[0] below would be out of range for an empty
      // list.
      ASSERT_EQ(found.size(), 1u) << c.file;
      EXPECT_EQ(found[0].kind, c.kind) << c.file;
      EXPECT_EQ(found[0].file, c.file);
    }
  }
}

// A file that starts with a byte-order mark reads as if it had none: line 1
// is matched and judged like any other line, and keeps its number.
TEST(ScanEndpoints, SkipsAByteOrderMarkBeforeTheFirstLine) {
  struct Case {
    std::string file;
    std::string content;
    std::vector<EndpointFinding> expected;
  };
  const std::string bom = "\xEF\xBB\xBF";
  const std::vector<Case> cases = {
      {".env",
       bom + "API_URL=https://api.x.cn\n",
       {finding(".env", 1, "API_URL", "https://api.x.cn", "env", true, "API_URL=https://api.x.cn")}},
      {"config/app.yaml",
       bom + "base_url: https://api.x.cn\r\n",
       {finding("config/app.yaml", 1, "base_url", "https://api.x.cn", "yaml", true, "base_url: https://api.x.cn")}},
      {"lib/a.dart",
       bom + "// var old = 'https://old.x.cn';\nvar api = 'https://api.x.cn';\n",
       {finding("lib/a.dart", 2, "api", "https://api.x.cn", "dart", true, "var api = 'https://api.x.cn';")}},
  };
  for (const Case& c : cases) {
    ScratchProject tree;
    tree.write("pubspec.yaml", "").write(c.file, c.content);
    EXPECT_EQ(scan(tree), c.expected) << c.file;
  }
}

// Runs the scanner on text alone, without a project or a file; "f" is just the file name copied
// into the findings.
std::vector<EndpointFinding> scan_text(std::string_view content, std::string_view kind) {
  std::vector<EndpointFinding> findings;
  scan_code_lines("f", content, kind, findings);
  return findings;
}

// Name and kind from the text before the address, first rule that matches.
TEST(ScanCodeLines, NamesAddressFromItsPrefix) {
  // kind is what the caller passes in for the file; finding_kind is what the finding ends up with.
  struct Case {
    std::string content;
    std::string kind;
    std::string name;
    std::string finding_kind;
  };
  // A define key turns the kind into define for Dart but not for JSON, where only the name is
  // taken. In the third case the closing bracket after 'K' ends that call, so the rule fails and
  // the name falls back to defaultValue. With nothing before the address on its own line, an
  // earlier line ending in a colon supplies the name, even across an empty line; a comment line in
  // between, or a line ending in a comma, gives no name.
  const std::vector<Case> cases = {
      {"x(fromEnvironment( \"K_1\" ,defaultValue :  'https://a.cn')", "dart", "K_1", "define"},
      {"{\"v\": fromEnvironment('K', defaultValue: \"https://a.cn\")}", "json", "K", "json"},
      {"fromEnvironment('K') + f(defaultValue: 'https://a.cn')", "dart", "defaultValue", "dart"},
      {"m = {\"a.b-c\" : 'https://a.cn'}", "dart", "a.b-c", "dart"},
      {"final 名前 = 'https://a.cn'", "dart", "名前", "dart"},
      {"call(key: x, 'https://a.cn')", "dart", "key", "dart"},
      {"call('https://a.cn')", "dart", "", "dart"},
      {"server:\n\n  'https://a.cn'", "dart", "server", "dart"},
      {"server = \n// 'https://b.cn'\n'https://a.cn'", "dart", "", "dart"},
      {"f(x,\n  'https://a.cn')", "dart", "", "dart"},
      {"'https://a.cn'", "dart", "", "dart"},
  };
  for (const Case& c : cases) {
    const auto found = scan_text(c.content, c.kind);
    ASSERT_EQ(found.size(), 1u) << c.content;
    EXPECT_EQ(found[0].name, c.name) << c.content;
    EXPECT_EQ(found[0].kind, c.finding_kind) << c.content;
  }
}

// The scanner tries the define pattern only on a head and tail it picks; on
// random lines its names agree with every name pattern tried on the whole
// text before each address.
TEST(ScanCodeLines, NamesAgreeWithPatternsOnWholePrefix) {
  // Complete, unfinished and closing pieces of a define call are mixed with keys and assignments,
  // so random lines often hold a half-built call before an address, which is where a shortcut
  // could go wrong.
  const std::vector<std::string> tokens = {"fromEnvironment('K1', ",
                                           "fromEnvironment(\"K2\"",
                                           "fromEnvironment(",
                                           "defaultValue: ",
                                           "defaultValue:",
                                           ")",
                                           " x = ",
                                           "'https://a.cn/api'",
                                           "\"wss://b.cn\"",
                                           "'k.y': ",
                                           "f(",
                                           " ",
                                           ", "};
  // A fixed seed repeats the same run with a given standard library.
  std::mt19937 random(7);
  const EndpointPatterns& patterns = endpoint_patterns();
  std::size_t define_names = 0;
  for (int round = 0; round < 3000; ++round) {
    std::string line = "v ";
    const int length = std::uniform_int_distribution<int>(1, 40)(random);
    for (int i = 0; i < length; ++i) line += tokens[random() % tokens.size()];
    std::vector<std::string> expected;
    for (const rx::Match& m : patterns.URL_LITERAL_RE.find_all(line)) {
      // The prefix starts at the beginning of the line, not after the previous address, so a key
      // far to the left can still name this one.
      const std::string_view prefix = std::string_view(line).substr(0, m.begin());
      std::string name;
      // The order is the priority of the rules: define key, quoted key, then assignment. The first
      // match ends the loop, and if none matches the expected name stays empty.
      for (const rx::Regex* regex : {&patterns.DEFINE_KEY_RE, &patterns.QUOTED_KEY_RE, &patterns.ASSIGN_KEY_RE}) {
        if (const auto key = regex->find(prefix)) {
          name = std::string(*key->group(prefix, 1));
          break;
        }
      }
      expected.push_back(name);
    }
    std::vector<std::string> names;
    for (const auto& f : scan_text(line, "dart")) {
      names.push_back(f.name);
      // The comparison adds 1 for a define finding and 0 for others; the total is checked after
      // the loop.
      define_names += f.kind == "define";
    }
    // Names are compared in order and in number, so an address that is missed or found twice also
    // fails here. The first bad line ends the test and is printed.
    ASSERT_EQ(names, expected) << line;
  }
  EXPECT_GT(define_names, 100u);  // the random lines do reach the define rule
}

TEST(ScanCodeLines, SkipsCommentsImportsInterpolationAndIgnoredHosts) {
  const auto found = scan_text(
      "import 'https://import.cn/x';\n"
      "  // 'https://slash.cn'\n"
      "\t/* 'https://block.cn' */\n"
      "   * 'https://star.cn'\n"
      "# 'https://hash.cn'\n"
      "a = 'https://${host}/x'; b = \"http://github.com/x\"; c = 'https://raw.githubusercontent.com/y'\n"
      "d = 'https://mygithub.com/z'; e = 'https://pub.dev.evil.cn'; f = 'https://'\n"
      "g = 'http://two.cn' + \"ws://three.cn\"; h = 'https://a b.cn'\n",
      "dart");
  std::vector<std::pair<std::uint64_t, std::string>> lines_and_values;
  for (const auto& f : found) lines_and_values.emplace_back(f.line, f.value);
  EXPECT_EQ(
      lines_and_values,
      (std::vector<std::pair<std::uint64_t, std::string>>{
          {7, "https://mygithub.com/z"}, {7, "https://pub.dev.evil.cn"}, {8, "http://two.cn"}, {8, "ws://three.cn"}}));
}

// The "://" search reads sixteen bytes at a time: an address found at every
// place in and across those blocks and at the very end of the text, behind
// look-alikes (":/", ":x/") that must not stop it.
TEST(ScanCodeLines, FindsAnAddressAtEveryOffsetOfTheText) {
  // Without a decoy the "://" stands at offset pad + 9, so the loop moves it from 9 to 48 and
  // through each position of a sixteen-byte block. At pad 5 it covers bytes 14 to 16 and so
  // crosses from the first block into the second. The decoys add 3 or 6 bytes to these offsets.
  for (std::size_t pad = 0; pad < 40; ++pad) {
    for (const std::string_view decoy : {"", ": /", ":x/ :/"}) {
      const std::string text = std::string(decoy) + std::string(pad, ' ') + "a = 'http://p.cn'";
      const auto found = scan_text(text, "dart");
      ASSERT_EQ(found.size(), 1u) << pad << " '" << decoy << "'";
      EXPECT_EQ(found[0].value, "http://p.cn") << pad;
    }
  }
}

TEST(ScanAssignmentLines, TakesOneAddressPerLine) {
  std::vector<EndpointFinding> found;
  scan_assignment_lines("e",
                        "  export  API_URL = 'https://a.cn/x'#c\n"
                        "# B=https://b.cn\n"
                        "C=plain\n"
                        "D=https://d.cn E=https://e.cn\n"
                        "F=https://f.cn/$x\n"
                        "9G=https://g.cn\n",
                        endpoint_patterns().ENV_LINE_RE, "env", found);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].name, "API_URL");
  EXPECT_EQ(found[0].value, "https://a.cn/x");
  EXPECT_EQ(found[1].line, 4u);
  EXPECT_EQ(found[1].value, "https://d.cn");

  // The scanner appends to the vector, so the earlier findings have to go before the next count.
  found.clear();
  // The key may hold dashes and dots, and the port belongs to the value. The second line is a list
  // item, which the yaml pattern does not take.
  scan_assignment_lines("y", "base-url.x: \"wss://y.cn:1/p\"\n- item: https://z.cn\n", endpoint_patterns().YAML_LINE_RE,
                        "yaml", found);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].name, "base-url.x");
  EXPECT_EQ(found[0].value, "wss://y.cn:1/p");
}

TEST(IsLikelyEndpoint, DecidesByFirstMatchingRule) {
  struct Case {
    std::string name;
    std::string value;
    bool likely;
  };
  const std::vector<Case> cases = {
      {"privacyApi", "https://api.x.cn", false},
      {"LOGO", "https://api.x.cn", false},
      {"apiBase", "https://x.cn/pic.PNG", false},
      {"apiBase", "https://x.cn/pic.png?size=2", true},
      {"baseUrl", "https://www.x.cn", true},
      {"WSURL", "https://www.x.cn", true},
      {"ws", "https://www.x.cn", true},
      {"my_ws", "https://www.x.cn", true},
      {"news", "https://www.x.cn", false},
      {"", "wss://www.x.cn", true},
      {"", "Wss://www.x.cn", false},
      {"", "https://api.x.cn", true},
      {"", "https://gateway.x.cn", true},
      {"", "https://localhost", true},
      {"", "https://LOCALHOST", false},
      {"", "http://192.168.0.1", true},
      {"", "http://255.255.255.255", true},
      {"", "http://256.1.1.1", false},
      {"", "http://01.1.1.1", false},
      {"", "http://1.1.1", false},
      {"", "http://x.cn:8080", true},
      {"", "http://x.cn/api", true},
      {"", "http://x.cn/apix", true},
      {"", "http://x.cn/a/v2/b", true},
      {"", "http://x.cn/about", false},
      {"", "http://x.cn/?p=/v1", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_likely_endpoint(c.name, c.value), c.likely) << c.name << " " << c.value;
}

TEST(IsIgnoredHost, MatchesListedDomainsAndTheirSubdomains) {
  struct Case {
    std::string address;
    bool ignored;
  };
  // A listed domain matches itself and names that end in a dot and that domain, in either case and
  // with the port left aside; notflutter.dev lacks the dot and flutter.dev.cn has more after it.
  // An address with no host counts as ignored, and so does one whose scheme is in capitals,
  // although x.cn with a small https is not.
  const std::vector<Case> cases = {
      {"https://flutter.dev", true},
      {"https://docs.FLUTTER.dev/a", true},
      {"https://notflutter.dev", false},
      {"https://flutter.dev.cn", false},
      {"https://example.com:8080/x", true},
      {"https://x.cn", false},
      {"https:///path", true},
      {"https://?q", true},
      {"HTTPS://x.cn", true},
  };
  for (const Case& c : cases) EXPECT_EQ(is_ignored_host(c.address), c.ignored) << c.address;
  // A host in mixed case, such as docs.FLUTTER.dev above, has to match the list, which relies on
  // the entries themselves being in lower case.
  for (std::string_view domain : IGNORED_DOMAINS) {
    EXPECT_TRUE(std::ranges::none_of(domain, [](char ch) { return ch >= 'A' && ch <= 'Z'; })) << domain;
  }
}

TEST(LineSnippet, TrimsUnicodeSpaceAndCutsAt160Characters) {
  // The blanks at both ends go, including U+3000, U+00A0 and the CR, while the single space
  // between a and b stays.
  EXPECT_EQ(line_snippet("\u3000\t a b \u00a0\r"), "a b");
  // é takes two bytes, so the 160 characters kept are 320 bytes; a cut by bytes would leave only
  // 80.
  EXPECT_EQ(line_snippet(repeat("é", 170)), repeat("é", 160));
}

// Files are read in component order ("lib/a/b.dart" before "lib/a-b.dart"),
// and reading stops after the file that reaches 400 findings.
TEST(ScanEndpoints, StopsTakingFilesAtFindingLimit) {
  // Gives count lines that yield one finding each, so the number of findings in a file is known in
  // advance.
  const auto addresses = [](std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i)
      text += "const api" + std::to_string(i) + " = 'https://api.x.cn/" + std::to_string(i) + "';\n";
    return text;
  };
  {
    ScratchProject tree;
    // As plain text lib/a-b.dart would sort first, since - comes before / in ASCII. By components
    // a is compared with a-b.dart and comes first, so the file with 400 addresses is read, reaches
    // the limit and keeps the other one from being opened.
    tree.write("pubspec.yaml", "").write("lib/a/b.dart", addresses(400)).write("lib/a-b.dart", addresses(1));
    const auto found = scan(tree);
    EXPECT_EQ(found.size(), 400u);
    EXPECT_TRUE(std::ranges::all_of(found, [](const EndpointFinding& f) { return f.file == "lib/a/b.dart"; }));
  }
  {
    ScratchProject tree;
    tree.write("pubspec.yaml", "")
        .write("lib/x1.dart", addresses(250))
        .write("lib/x2.dart", addresses(250))
        .write("lib/x3.dart", addresses(250));
    // The limit is checked between files: after x1 there are 250 findings, so x2 is read in full
    // and brings the total to 500; x3 is then left out. Findings of a file already begun are not
    // cut down to 400.
    EXPECT_EQ(scan(tree).size(), 500u);
  }
}

// Inputs that must neither crash, hang nor take long: binary and ill-formed
// files, huge single lines; one file a project.
TEST(ScanEndpoints, SurvivesHostileFiles) {
  struct Case {
    std::string file;
    std::string content;
    std::size_t findings;
  };
  // Appends entry while the text stays below size and reports through count how often it did,
  // which is the number of findings to expect from the file.
  const auto repeated_until = [](std::string text, std::string_view entry, std::size_t size, std::size_t& count) {
    for (count = 0; text.size() + entry.size() < size; ++count) text += entry;
    return text;
  };
  std::size_t one_line_count = 0;
  std::size_t define_count = 0;
  // One line just under the size limit with many addresses, and one whose
  // prefixes keep the define pattern's middle part busy.
  const std::string one_line =
      repeated_until("var m = {", "'k': 'https://one.line.cn/api/v1', ", SCAN_FILE_SIZE_LIMIT - 2, one_line_count) +
      "};";
  const std::string defines = repeated_until("final x = String.fromEnvironment('K', ",
                                             "defaultValue: 'https://d.cn/api', ", SCAN_FILE_SIZE_LIMIT, define_count);
  // binary.json and latin1.dart are not valid UTF-8 and give nothing, even though their addresses
  // are plain ASCII; zero bytes are valid, so zeros.json still gives one. The lengths 26 and 33
  // are passed because a string built from a plain literal would end at its first zero byte. In
  // one_line the limit is lowered by 2 to leave room for the closing }; characters.
  const std::vector<Case> cases = {
      {"assets/binary.json", std::string("\0\x01\xff\xfe'https://bin.x.cn/api'", 26), 0},
      {"assets/zeros.json", std::string("{\"api\": \"https://nul.x.cn/api\"}\0\0", 33), 1},
      {"lib/latin1.dart", "// caf\xe9\nconst api = 'https://latin1.x.cn/api';\n", 0},
      {"lib/one_line.dart", one_line, one_line_count},
      {"lib/defines.dart", defines, define_count},
      {"lib/words.dart", std::string(SCAN_FILE_SIZE_LIMIT - 100, 'w') + " 'https://w.cn/api'", 1},
      // Long single lines in the project folder, where size has no limit.
      {".env.words", std::string(2 * 1024 * 1024, 'x') + "=https://words.x.cn", 1},
      {".env.spaces", "A" + std::string(2 * 1024 * 1024, ' ') + "=https://spaces.x.cn", 1},
  };
  for (const Case& c : cases) {
    ScratchProject tree;
    tree.write("pubspec.yaml", "").write(c.file, c.content);
    EXPECT_EQ(scan(tree).size(), c.findings) << c.file;
  }
}

TEST(ScanEndpoints, ReadsTenMegabyteSingleLineEnvFile) {
  ScratchProject tree;
  tree.write("pubspec.yaml", "").write(".env.huge", "API_URL=https://huge.x.cn/" + std::string(10 * 1024 * 1024, 'a'));
  const auto found = scan(tree);
  ASSERT_EQ(found.size(), 1u);
  // The value is kept at its full ten megabytes; only the snippet is cut, and as the line is ASCII
  // its 160 characters are also 160 bytes.
  EXPECT_EQ(found[0].value, "https://huge.x.cn/" + std::string(10 * 1024 * 1024, 'a'));
  EXPECT_EQ(found[0].snippet.size(), 160u);
}

TEST(ScanEndpoints, WalksDeepFoldersAndSkipsFolderLinks) {
  ScratchProject tree;
  tree.write("pubspec.yaml", "");
  std::string deep = "lib/";
  for (int i = 0; i < 300; ++i) deep += "d/";
  tree.write(deep + "deep.dart", "var api = 'https://deep.x.cn';\n");
  if (!test::links_unavailable()) {
    // Both links lead back up to lib, loop by its path and up by a relative target that is
    // resolved from lib/d. A walk that followed them would meet the same folders again and again
    // and never reach a single finding cleanly.
    test::make_link(tree.root() / "lib", tree.root() / "lib" / "loop");
    test::make_link("..", tree.root() / "lib" / "d" / "up");
  }

  const auto found = scan(tree);
  ASSERT_EQ(found.size(), 1u);
  // The path is reported in full through all 300 nested folders, so depth neither stops the walk
  // nor shortens the name.
  EXPECT_EQ(found[0].file, deep + "deep.dart");
}

}  // namespace
}  // namespace ks
