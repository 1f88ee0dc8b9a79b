// Keystore generation: the request's checks (nothing touched when one
// fails), the distinguished name and the derived keytool values, and real
// keystores made through the command, read back with keytool itself.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "keytool_fixture.h"
#include "signing/keystore_generation.h"
#include "process/tool_command.h"
#include "support/paths.h"
#include "support/scoped_env.h"
#include "unit/project/scratch_project.h"

namespace ks {
namespace {

namespace fs = std::filesystem;
using test::keytool;

KeystoreRequest request_for(const fs::path& output, std::string alias = "upload", std::string password = "secret-1") {
  return {.output = output.string(), .alias = std::move(alias), .password = std::move(password), .validityYears = 25,
          .storeType = "PKCS12", .cn = "", .ou = "", .o = "", .l = "", .st = "", .c = ""};
}

TEST(DistinguishedName, BlankPartsLeftOutAndSpecialCharactersEscaped) {
  KeystoreRequest request{.ou = " R&D, Mobile ", .o = "A+B \"Q\" <x>; y=z \\", .l = "  ", .st = "浙江", .c = "CN"};
  EXPECT_EQ(build_dname(request, "upload"),
            "CN=upload, OU=R&D\\, Mobile, O=A\\+B \\\"Q\\\" \\<x\\>\\; y\\=z \\\\, ST=浙江, C=CN");
  EXPECT_EQ(build_dname(KeystoreRequest{}, "upload"), "CN=upload");
  EXPECT_EQ(escape_dname_value(" #tag "), "#tag");
}

TEST(DerivedValues, StoreTypeAndValidity) {
  const std::vector<std::pair<std::string, std::string>> types{
      {"jks", "JKS"}, {"JKS", "JKS"}, {"jKs", "JKS"}, {"jks ", "PKCS12"}, {"PKCS12", "PKCS12"}, {"", "PKCS12"}};
  for (const auto& [given, type] : types) EXPECT_EQ(keystore_type(given), type) << "'" << given << "'";
  const std::vector<std::pair<std::uint32_t, std::string>> days{
      {0, "365"}, {1, "365"}, {25, "9125"}, {100, "36500"}, {1000, "36500"}, {4294967295u, "36500"}};
  for (const auto& [years, text] : days) EXPECT_EQ(validity_days(years), text) << years;
}

TEST(KeystoreGeneration, RefusalsTouchNothing) {
  test::ScratchProject dir;
  std::ofstream(dir.root() / "existing.jks") << "an older keystore";
  fs::create_directory(dir.root() / "folder.jks");
  struct Case {
    KeystoreRequest request;
    std::string message;
  };
  const std::vector<Case> cases{
      {request_for(dir.root() / "a.jks", "   "), "别名不能为空，且只能使用英文"},
      {request_for(dir.root() / "a.jks", "upload签名"), "别名不能为空，且只能使用英文"},
      {request_for(dir.root() / "a.jks", "upload", "12345"), "密码至少 6 位"},
      {request_for(dir.root() / "existing.jks"),
       "文件已存在，为防止覆盖已有签名，请换一个文件名: " + (dir.root() / "existing.jks").string()},
      {request_for(dir.root() / "folder.jks"),
       "文件已存在，为防止覆盖已有签名，请换一个文件名: " + (dir.root() / "folder.jks").string()},
  };
  for (const Case& c : cases) {
    const auto made = generate_keystore(c.request);
    ASSERT_FALSE(made) << c.request.output;
    EXPECT_EQ(made.error(), c.message);
  }
  EXPECT_EQ(test::read_bytes(dir.root() / "existing.jks"), "an older keystore");
  EXPECT_FALSE(fs::exists(dir.root() / "a.jks"));
}

TEST(KeystoreGeneration, MakesPkcs12InANewFolderWithAChineseName) {
  test::ScratchProject dir;
  KeystoreRequest request = request_for(dir.root() / "签名" / "shop.jks", "  upload  ");
  request.ou = "R&D, Mobile";
  request.c = "CN";
  request.validityYears = 1;
  const auto info = generate_keystore(request);
  ASSERT_TRUE(info) << info.error();
  EXPECT_EQ(info->storeFile, request.output);
  EXPECT_EQ(info->alias, "upload");
  EXPECT_EQ(info->owner, "CN=upload, OU=\"R&D, Mobile\", C=CN");

  const auto listing = keytool("-list -v -keystore " + shell_quote(request.output) + " -storepass secret-1");
  ASSERT_EQ(listing.status, 0) << listing.output;
  EXPECT_NE(listing.output.find("Keystore type: PKCS12"), std::string::npos);
  EXPECT_NE(listing.output.find("SHA256: " + info->sha256), std::string::npos);
  EXPECT_NE(listing.output.find("2048-bit RSA key"), std::string::npos);
  EXPECT_EQ(fs::status(request.output).permissions(), fs::perms::owner_read | fs::perms::owner_write)
      << "a keystore is readable by the user only";
}

// keytool stopped part-way (the disk "fills" at a file size limit, which
// keytool reports as an error) leaves a partial keystore: the attempt removes
// it and the folders it made, so the same name can be used again; the folder
// that was there before stays.
TEST(KeystoreGenerationDeathTest, AFailedAttemptLeavesNothingBehind) {
  test::ScratchProject dir;
  const fs::path output = dir.root() / "new" / "keys" / "shop.p12";
  const auto generate_with_size_limit = [&] {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{1024, 1024};
    setrlimit(RLIMIT_FSIZE, &limit);
    const auto made = generate_keystore(request_for(output));
    std::fprintf(stderr, "[%s]", made ? "made" : made.error().c_str());
    std::exit(0);
  };
  EXPECT_EXIT(generate_with_size_limit(), testing::ExitedWithCode(0), "\\[生成签名失败: .*File too large");
  EXPECT_FALSE(fs::exists(dir.root() / "new"));
  EXPECT_TRUE(fs::is_directory(dir.root()));
}

constexpr const char* kPkcs12PasswordMessage =
    "PKCS12 格式的签名文件，密码只能包含英文字母、数字、英文标点和空格（JKS 格式不限）";

TEST(KeystoreGeneration, JksTakesANonAsciiPasswordThatPkcs12Refuses) {
  test::ScratchProject dir;
  KeystoreRequest jks = request_for(dir.root() / "old.jks", "upload", "密码密码密码");
  jks.storeType = "jks";
  const auto made = generate_keystore(jks);
  ASSERT_TRUE(made) << made.error();
  const auto listing = keytool("-list -keystore " + shell_quote(jks.output) + " -storepass " + shell_quote(jks.password));
  EXPECT_NE(listing.output.find("Keystore type: JKS"), std::string::npos) << listing.output;

  // keytool's PKCS12 takes printable ASCII only: the request is refused in
  // the user's words before keytool runs, so even without keytool.
  std::vector<std::expected<KeystoreInfo, std::string>> refusals;
  const std::vector<std::string> passwords{"密码密码密码", "secret\t1", "café-secret"};
  {
    test::ScopedEnv env;
    env.unset("JAVA_HOME");
    env.set("PATH", (dir.root() / "no-tools").string());
    refresh_tool_path();
    for (const std::string& password : passwords) {
      refusals.push_back(generate_keystore(request_for(dir.root() / "new.p12", "upload", password)));
    }
  }
  refresh_tool_path();
  for (std::size_t i = 0; i < passwords.size(); ++i) {
    ASSERT_FALSE(refusals[i]) << passwords[i];
    EXPECT_EQ(refusals[i].error(), kPkcs12PasswordMessage) << passwords[i];
  }
  EXPECT_FALSE(fs::exists(dir.root() / "new.p12"));
}

// The record as the interface sends it, through the real command surface.
TEST(KeystoreRequestRecord, EveryFieldIsRequired) {
  test::ScratchProject dir;
  const auto invoke = [](const std::string& args) {
    return test::shell(shell_quote(test::invoke_path().string()) + " generate_keystore " + shell_quote(args));
  };
  const std::string missing = R"({"request":{"output":"x","alias":"a","password":"secret-1","validityYears":1,)"
                              R"("storeType":"","cn":"","ou":"","o":"","l":"","st":""}})";
  EXPECT_NE(invoke(missing).output.find("missing field `c`"), std::string::npos) << invoke(missing).output;
  const std::string short_array = R"({"request":["x","a","secret-1",1,"","","","","",""]})";
  EXPECT_NE(invoke(short_array).output.find("struct KeystoreRequest with 11 elements"), std::string::npos);
  const std::string null_text = R"({"request":["x","a",null,1,"","","","","","",""]})";
  EXPECT_NE(invoke(null_text).output.find("invalid type: null"), std::string::npos);

  const fs::path output = dir.root() / "made.p12";
  const auto made = invoke(R"({"request":[)" + nlohmann::json(output.string()).dump() +
                           R"(,"upload","secret-1",0,"PKCS12","","","","","",""]})");
  EXPECT_EQ(made.status, 0) << made.output;
  EXPECT_TRUE(fs::is_regular_file(output));
}

}  // namespace
}  // namespace ks
