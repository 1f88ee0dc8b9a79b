// The steps that follow one another on one keystore (generation, apply, the
// page's re-read of the project) start keytool once per inspection, counted
// by a keytool on the search path that logs each call and then runs the real
// one; a keystore whose bytes or password differ is inspected afresh.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <optional>

#include "keytool_fixture.h"
#include "process/tool_command.h"
#include "signing/keystore_generation.h"
#include "signing/keystore_info.h"
#include "signing/project_signing.h"
#include "support/scoped_env.h"
#include "support/scratch_project.h"

namespace ks {
namespace {

namespace fs = std::filesystem;

constexpr const char* kPassword = "secret-1";

// What each keytool call did: its arguments between the JVM's switches
// ("-J-Duser.…") and the keystore, in a stable order (the two listings run at
// once).
std::vector<std::string> logged_calls(const fs::path& log) {
  std::vector<std::string> calls;
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);) {
    const std::size_t at = line.rfind("-J-Duser.");
    const std::size_t start = at == std::string::npos ? 0 : line.find(' ', at) + 1;
    calls.push_back(line.substr(start, line.find(" -keystore", start) - start));
  }
  std::ranges::sort(calls);
  return calls;
}

class KeptKeystoreAnswers : public testing::Test {
 protected:
  void SetUp() override {
    const std::string real = test::shell("command -v keytool").output;
    ASSERT_FALSE(real.empty()) << "no keytool on the search path";
    const fs::path tools = project.root().parent_path() / "tools";
    fs::create_directories(tools);
    std::ofstream(tools / "keytool") << "#!/bin/sh\nprintf '%s\\n' \"$*\" >> " << shell_quote(log.string()) << "\nexec "
                                     << shell_quote(real.substr(0, real.find('\n'))) << " \"$@\"\n";
    fs::permissions(tools / "keytool", fs::perms::owner_all);
    env.emplace();
    env->unset("JAVA_HOME");
    env->set("PATH", tools.string() + ":" + std::getenv("PATH"));
    refresh_tool_path();
  }
  void TearDown() override {
    env.reset();
    refresh_tool_path();
  }

  const test::ScratchProject project{"kotlin_app"};
  const fs::path log = project.root().parent_path() / "keytool.log";
  std::optional<test::ScopedEnv> env;
};

TEST_F(KeptKeystoreAnswers, GenerateApplyAndReReadStartKeytoolForOneInspection) {
  const fs::path store = project.root() / "android/app/shop.jks";
  const auto made = generate_keystore({.output = store.string(),
                                       .alias = " upload ",
                                       .password = kPassword,
                                       .validityYears = 25,
                                       .storeType = "PKCS12",
                                       .cn = "",
                                       .ou = "",
                                       .o = "",
                                       .l = "",
                                       .st = "",
                                       .c = "CN"});
  ASSERT_TRUE(made) << made.error();
  const auto applied = apply_signing({.path = project.path(),
                                      .storeFile = store.string(),
                                      .alias = made->alias,
                                      .storePassword = kPassword,
                                      .keyPassword = kPassword});
  ASSERT_TRUE(applied) << applied.error();
  const auto reread = project_keystore_info(project.root());
  ASSERT_TRUE(reread && reread->has_value()) << (reread ? "no key.properties" : reread.error());
  EXPECT_EQ((*reread)->sha256, made->sha256);
  EXPECT_EQ((*reread)->storeFile, store.string());
  EXPECT_EQ(logged_calls(log), (std::vector<std::string>{"-genkeypair", "-list -rfc", "-list -v"}));
}

TEST_F(KeptKeystoreAnswers, OtherBytesOrAnotherPasswordAreInspectedAfresh) {
  const fs::path store = project.root() / "a.p12";
  const fs::path other = project.root() / "b.p12";
  test::make_key(store, "upload", kPassword);
  test::make_key(other, "upload", kPassword);
  const auto first = keystore_info(store.string(), kPassword, "upload");
  ASSERT_TRUE(first) << first.error();

  const auto wrong = keystore_info(store.string(), "wrong-password", "upload");
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error(), "密钥库密码错误");

  fs::copy_file(other, store, fs::copy_options::overwrite_existing);
  const auto replaced = keystore_info(store.string(), kPassword, "upload");
  ASSERT_TRUE(replaced) << replaced.error();
  EXPECT_NE(replaced->sha256, first->sha256);
  // The two keystores made here, then three inspections of two listings each.
  EXPECT_EQ(logged_calls(log), (std::vector<std::string>{"-genkeypair", "-genkeypair", "-list -rfc", "-list -rfc",
                                                         "-list -rfc", "-list -v", "-list -v", "-list -v"}));
}

}  // namespace
}  // namespace ks
