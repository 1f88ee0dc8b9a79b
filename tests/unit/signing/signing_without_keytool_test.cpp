// Signing without keytool: the keystore request's checks (nothing touched
// when one fails), the distinguished name and the derived keytool values,
// the messages taken from keytool's output, and the project files written
// beside the keystore.
#include <gtest/gtest.h>

#include <fstream>

#include "process/tool_command.h"
#include "project/key_properties.h"
#include "keystore_request.h"
#include "signing/keystore_generation.h"
#include "signing/keystore_info.h"
#include "signing/project_signing.h"
#include "support/scoped_env.h"
#include "support/scratch_project.h"

namespace ks {
namespace {

namespace fs = std::filesystem;

TEST(DistinguishedName, BlankPartsLeftOutAndSpecialCharactersEscaped) {
  // Each value is trimmed before escaping, so " R&D, Mobile " becomes R&D\, Mobile. The blank l
  // leaves no L= part behind, and neither the ampersand nor the Chinese text is escaped.
  KeystoreRequest request{.ou = " R&D, Mobile ", .o = "A+B \"Q\" <x>; y=z \\", .l = "  ", .st = "浙江", .c = "CN"};
  EXPECT_EQ(build_dname(request, "upload"),
            "CN=upload, OU=R&D\\, Mobile, O=A\\+B \\\"Q\\\" \\<x\\>\\; y\\=z \\\\, ST=浙江, C=CN");
  EXPECT_EQ(build_dname(KeystoreRequest{}, "upload"), "CN=upload");
  EXPECT_EQ(escape_dname_value(" #tag "), "#tag");
}

TEST(DerivedValues, StoreTypeAndValidity) {
  // Case is ignored but spaces are not: "jks " with its trailing space is no match and falls back
  // to PKCS12, as do unmatched names and the empty string.
  const std::vector<std::pair<std::string, std::string>> types{
      {"jks", "JKS"}, {"JKS", "JKS"}, {"jKs", "JKS"}, {"jks ", "PKCS12"}, {"PKCS12", "PKCS12"}, {"", "PKCS12"}};
  for (const auto& [given, type] : types) EXPECT_EQ(keystore_type(given), type) << "'" << given << "'";
  // Years are held between 1 and 100 and then counted as 365 days, without leap days: 25 gives
  // 9125, 0 counts as 1, and 1000 counts as 100. The last row is the largest 32-bit value, whose
  // product with 365 would not fit in 32 bits.
  const std::vector<std::pair<std::uint32_t, std::string>> days{
      {0, "365"}, {1, "365"}, {25, "9125"}, {100, "36500"}, {1000, "36500"}, {4294967295u, "36500"}};
  for (const auto& [years, text] : days) EXPECT_EQ(validity_days(years), text) << years;
}

TEST(KeystoreGeneration, RefusalsTouchNothing) {
  test::ScratchProject dir;
  // The temporary stream closes at the end of this statement, so the text is on disk before any
  // request is made.
  std::ofstream(dir.root() / "existing.jks") << "an older keystore";
  // A folder at the output path must be refused like a file.
  fs::create_directory(dir.root() / "folder.jks");
  struct Case {
    KeystoreRequest request;
    std::string message;
  };
  // The rows cover a blank alias, an alias with non-English characters, a password of five
  // characters where six are needed, and an output path already taken.
  const std::vector<Case> cases{
      {test::request_for(dir.root() / "a.jks", "   "), "别名不能为空，且只能使用英文"},
      {test::request_for(dir.root() / "a.jks", "upload签名"), "别名不能为空，且只能使用英文"},
      {test::request_for(dir.root() / "a.jks", "upload", "12345"), "密码至少 6 位"},
      {test::request_for(dir.root() / "existing.jks"),
       "文件已存在，为防止覆盖已有签名，请换一个文件名: " + (dir.root() / "existing.jks").string()},
      {test::request_for(dir.root() / "folder.jks"),
       "文件已存在，为防止覆盖已有签名，请换一个文件名: " + (dir.root() / "folder.jks").string()},
  };
  for (const Case& c : cases) {
    const auto made = generate_keystore(c.request);
    // Must stop the test on success, because error() may only be read when there is no value.
    ASSERT_FALSE(made) << c.request.output;
    EXPECT_EQ(made.error(), c.message);
  }
  EXPECT_EQ(test::read_bytes(dir.root() / "existing.jks"), "an older keystore");
  EXPECT_FALSE(fs::exists(dir.root() / "a.jks"));
}

constexpr const char* kPkcs12PasswordMessage =
    "PKCS12 格式的签名文件，密码只能包含英文字母、数字、英文标点和空格（JKS 格式不限）";

// keytool's PKCS12 takes printable ASCII only: the request is refused in
// the user's words before keytool runs, so even without keytool.
TEST(KeystoreGeneration, Pkcs12RefusesANonAsciiPasswordBeforeKeytoolRuns) {
  test::ScratchProject dir;
  std::vector<std::expected<KeystoreInfo, std::string>> refusals;
  // All are long enough for the six-character minimum, so that check cannot be what refuses them.
  // The tab is ASCII but not printable.
  const std::vector<std::string> passwords{"密码密码密码", "secret\t1", "café-secret"};
  {
    test::ScopedEnv env;
    env.unset("JAVA_HOME");
    // Names a folder this test does not create, so that with JAVA_HOME unset as well neither
    // variable leads to a keytool.
    env.set("PATH", (dir.root() / "no-tools").string());
    refresh_tool_path();
    for (const std::string& password : passwords) {
      // Results are only collected here and checked after the block. A failing ASSERT returns at
      // once and would skip the refresh that follows the changed environment.
      refusals.push_back(generate_keystore(test::request_for(dir.root() / "new.p12", "upload", password)));
    }
  }
  refresh_tool_path();
  for (std::size_t i = 0; i < passwords.size(); ++i) {
    ASSERT_FALSE(refusals[i]) << passwords[i];
    EXPECT_EQ(refusals[i].error(), kPkcs12PasswordMessage) << passwords[i];
  }
  EXPECT_FALSE(fs::exists(dir.root() / "new.p12"));
}

TEST(KeystoreInfo, WithoutKeytoolSaysSo) {
  test::ScratchProject dir;
  const fs::path store = dir.root() / "a.p12";
  std::ofstream(store) << "not looked at";
  // A default-constructed expected holds a value, so the ASSERT_FALSE below would fail if the call
  // never assigned its result.
  std::expected<KeystoreInfo, std::string> info;
  {
    test::ScopedEnv env;
    env.unset("JAVA_HOME");
    env.set("PATH", (dir.root() / "empty").string());
    // Needed after the variables change, and again once env is out of scope, so that later tests
    // do not go on with this tool path.
    refresh_tool_path();
    info = keystore_info(store.string(), "s3cret-Pa55", "");
  }
  refresh_tool_path();
  ASSERT_FALSE(info);
  EXPECT_EQ(info.error(), "未找到 keytool，请安装 JDK 或 Android Studio");
}

TEST(KeytoolErrorText, FiltersNoticesAndNeverComesOutEmpty) {
  const auto text = [](std::string out, std::string err, std::optional<int> code) {
    return keytool_error_text({.exit_code = code, .stdout_text = std::move(out), .stderr_text = std::move(err)});
  };
  // A wrong password is recognised in either stream and in both of keytool's wordings.
  EXPECT_EQ(text("", "keytool error: java.io.IOException: keystore password was incorrect\n", 1), "密钥库密码错误");
  EXPECT_EQ(text("Keystore was tampered with, or password was incorrect", "", 1), "密钥库密码错误");
  EXPECT_EQ(text("", "keytool error: java.lang.Exception: Alias <x> does not exist\n", 1), "别名不存在");
  // The "Picked up" line comes from the Java runtime and is dropped; the remaining line is trimmed
  // of its spaces and carriage return.
  EXPECT_EQ(text("", "Picked up JAVA_TOOL_OPTIONS: -Dx=y\r\n  keytool error: boom  \r\n\n", 1), "keytool error: boom");
  // Once the notice is gone only blanks remain, so the general message with the exit code appears;
  // a missing code is shown as a question mark.
  EXPECT_EQ(text(" \n", "Picked up _JAVA_OPTIONS: -Xmx1g\n", 2), "keytool 执行失败（退出码 2）");
  EXPECT_EQ(text("", "", std::nullopt), "keytool 执行失败（退出码 ?）");
}

TEST(Fingerprints, HexForms) {
  EXPECT_EQ(fingerprint_hex(std::string("\x0A\xFF\x03", 3)), "0A:FF:03");
  EXPECT_EQ(fingerprint_hex(""), "");
}

TEST(SigningGitignore, AddsOnlyWhatIsMissing) {
  struct Case {
    std::optional<std::string> before;
    std::string after;
    bool reported;
  };
  // Trailing blanks are cut and one line break is put before the missing entries, which is why an
  // empty file starts with a blank line. An indented entry counts as present, but /key.properties
  // does not count as key.properties. The last row is not valid UTF-8 and must stay byte for byte
  // as it was, with nothing reported.
  const std::vector<Case> cases{
      {std::nullopt, "\nkey.properties\n**/*.jks\n**/*.keystore\n", true},
      {"", "\nkey.properties\n**/*.jks\n**/*.keystore\n", true},
      {"/key.properties\n\n\n", "/key.properties\nkey.properties\n**/*.jks\n**/*.keystore\n", true},
      {"gradle-wrapper.jar\n  **/*.jks  \r\n", "gradle-wrapper.jar\n  **/*.jks\nkey.properties\n**/*.keystore\n", true},
      {"key.properties\n**/*.jks\n**/*.keystore", "key.properties\n**/*.jks\n**/*.keystore", false},
      {std::string("caf\xE9\n", 5), std::string("caf\xE9\n", 5), false},
  };
  for (const Case& c : cases) {
    test::ScratchProject project;
    if (c.before) project.write("android/.gitignore", *c.before);
    std::vector<std::string> result;
    ensure_signing_gitignore(project.root(), result);
    EXPECT_EQ(project.read("android/.gitignore"), c.after) << c.before.value_or("(none)");
    EXPECT_EQ(result.size(), c.reported ? 1u : 0u);
  }
  test::ScratchProject folder;
  // A folder in place of the file must not be reported as a change.
  fs::create_directories(folder.root() / "android/.gitignore");
  std::vector<std::string> result;
  ensure_signing_gitignore(folder.root(), result);
  EXPECT_TRUE(result.empty());
}

TEST(KeyPropertyEscape, PrintableAsciiStaysAsItIs) {
  EXPECT_EQ(escape_key_property("a b=c#d!e:f"), "a b=c#d!e:f");
  // Only spaces at either end are escaped; the first check keeps an inner one.
  EXPECT_EQ(escape_key_property(" a "), "\\u0020a\\u0020");
  EXPECT_EQ(escape_key_property("   "), "\\u0020\\u0020\\u0020");
  // Other characters become UTF-16 units in uppercase hex, so the emoji, being beyond U+FFFF,
  // takes a surrogate pair.
  EXPECT_EQ(escape_key_property("é\t密😀"), "\\u00E9\\u0009\\u5BC6\\uD83D\\uDE00");
  // A properties loader reads a backslash as the start of an escape, hence the doubling.
  EXPECT_EQ(escape_key_property("C:\\keys"), "C:\\\\keys");
}

}  // namespace
}  // namespace ks
