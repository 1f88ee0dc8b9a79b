// Keystore generation: real keystores made through the function and the
// command, read back with keytool itself.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "keytool_fixture.h"
#include "keystore_request.h"
#include "signing/keystore_generation.h"
#include "process/tool_command.h"
#include "support/paths.h"
#include "support/scoped_env.h"
#include "support/scratch_project.h"

namespace ks {
namespace {

namespace fs = std::filesystem;
using test::keytool;

TEST(KeystoreGeneration, MakesPkcs12InANewFolderWithAChineseName) {
  test::ScratchProject dir;
  KeystoreRequest request = test::request_for(dir.root() / "签名" / "shop.jks", "  upload  ");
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
    const auto made = generate_keystore(test::request_for(output));
    std::fprintf(stderr, "[%s]", made ? "made" : made.error().c_str());
    std::exit(0);
  };
  EXPECT_EXIT(generate_with_size_limit(), testing::ExitedWithCode(0),
              "\\[生成签名失败：keytool 没能生成签名文件，.*详情：.*File too large");
  EXPECT_FALSE(fs::exists(dir.root() / "new"));
  EXPECT_TRUE(fs::is_directory(dir.root()));
  EXPECT_TRUE(fs::is_empty(dir.root())) << "nor the folder keytool wrote in";
}

// What others could see of the new keystore: keytool (the real one, behind
// a recording wrapper as the JDK's keytool) writes in a folder beside the
// output that only the user may enter, and what arrives at the output is
// the user's alone; the folder is gone afterwards.
TEST(KeystoreGeneration, KeytoolWritesWhereOnlyTheUserCanLook) {
  test::ScratchProject dir;
  const fs::path jdk = dir.root().parent_path() / "jdk";
  const fs::path log = dir.root().parent_path() / "keytool.log";
  fs::create_directories(jdk / "bin");
  std::ofstream(jdk / "bin" / "keytool")
      << "#!/bin/sh\n"
         "case \" $* \" in *\" -genkeypair \"*)\n"
         "  store=; previous=\n"
         "  for a in \"$@\"; do [ \"$previous\" = -keystore ] && store=$a; previous=$a; done\n"
         "  folder=$(dirname \"$store\")\n"
         "  echo \"$folder $(stat -c %a \"$folder\")\" >> \"$KEYTOOL_LOG\"\n"
         "  /usr/bin/keytool \"$@\"; status=$?\n"
         "  stat -c %a \"$folder\" >> \"$KEYTOOL_LOG\"\n"
         "  exit $status;;\n"
         "esac\n"
         "exec /usr/bin/keytool \"$@\"\n";
  fs::permissions(jdk / "bin" / "keytool", fs::perms::owner_all);
  test::ScopedEnv env;
  env.set("JAVA_HOME", jdk.string());
  env.set("KEYTOOL_LOG", log.string());
  const fs::path output = dir.root() / "keys" / "shop.p12";
  fs::create_directories(output.parent_path());

  const auto made = generate_keystore(test::request_for(output));
  ASSERT_TRUE(made) << made.error();
  std::ifstream recorded(log);
  std::string folder, folder_mode, folder_mode_after;
  recorded >> folder >> folder_mode >> folder_mode_after;
  EXPECT_EQ(fs::path(folder).parent_path(), output.parent_path());
  EXPECT_NE(fs::path(folder), output.parent_path());
  EXPECT_EQ(folder_mode, "700");
  EXPECT_EQ(folder_mode_after, "700");
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_EQ(fs::status(output).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(test::tree_files(output.parent_path()).size(), 1u) << "only the keystore is left";
}

// Save locations that take no keystore: the user is told why and what to
// do, keytool's words after it, without its progress lines. The kernel's
// /sys refuses every new file, to root as well, with EACCES or EPERM; a name
// of 300 bytes passes the file system's limit of 255.
TEST(KeystoreGeneration, AnUnsaveableLocationIsSaidInTheUsersWords) {
  test::ScratchProject dir;
  const struct {
    fs::path output;
    std::string_view why;
  } cases[] = {
      {"/sys/ks-builder-test.p12", "没有权限写入保存位置"},
      {dir.root() / (std::string(300, 'k') + ".p12"), "保存位置的路径太长"},
  };
  for (const auto& [output, why] : cases) {
    const auto made = generate_keystore(test::request_for(output));
    ASSERT_FALSE(made) << output;
    EXPECT_TRUE(made.error().starts_with("生成签名失败：签名文件无法保存（" + std::string(why) +
                                         "），请换一个可以写入的保存位置再试。详情："))
        << made.error();
    EXPECT_EQ(made.error().find("Generating"), std::string::npos) << made.error();
    EXPECT_EQ(made.error().find("for: "), std::string::npos) << made.error();
  }
}

TEST(KeystoreGeneration, JksTakesANonAsciiPassword) {
  test::ScratchProject dir;
  KeystoreRequest jks = test::request_for(dir.root() / "old.jks", "upload", "密码密码密码");
  jks.storeType = "jks";
  const auto made = generate_keystore(jks);
  ASSERT_TRUE(made) << made.error();
  const auto listing =
      keytool("-list -keystore " + shell_quote(jks.output) + " -storepass " + shell_quote(jks.password));
  EXPECT_NE(listing.output.find("Keystore type: JKS"), std::string::npos) << listing.output;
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
