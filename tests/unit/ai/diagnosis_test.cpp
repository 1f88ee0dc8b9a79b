#include "ai/diagnosis.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "account/account_store.h"
#include "ai/command_filter.h"
#include "project/key_properties.h"
#include "settings/settings.h"
#include "setup/env_report.h"
#include "setup/installers.h"
#include "support/chat_service.h"
#include "support/fake_tools.h"
#include "support/recording_app.h"
#include "support/scoped_env.h"
#include "support/temp_home.h"
#include "support/workstation.h"
#include "util/files.h"

namespace ks::ai {
namespace {

namespace fs = std::filesystem;
using testing::StartsWith;

constexpr const char* kUnreadable = "AI 返回的格式无法识别，请重试: ";

// The keys of a JSON object, in their order.
std::vector<std::string> keys_of(const Json& object) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : object.items()) keys.push_back(key);
  return keys;
}

// The text of the prompt between `before` and the next `end`.
std::string prompt_part(std::string_view before, std::string_view end) {
  const std::string prompt = system_prompt();
  const std::size_t start = prompt.find(before);
  if (start == std::string::npos) return "";
  const std::size_t from = start + before.size();
  return prompt.substr(from, prompt.find(end, from) - from);
}

std::vector<std::string> split_at(const std::string& text, std::string_view separator) {
  std::vector<std::string> parts;
  std::size_t from = 0;
  for (std::size_t at; (at = text.find(separator, from)) != std::string::npos; from = at + separator.size()) {
    parts.push_back(text.substr(from, at - from));
  }
  parts.push_back(text.substr(from));
  return parts;
}

TEST(Diagnosis, ThePromptOffersExactlyTheInstallableComponents) {
  std::vector<std::string> ids;
  for (const SetupComponent& component : setup_components()) ids.emplace_back(component.id);
  EXPECT_EQ(split_at(prompt_part("item 只能是：", "。"), "、"), ids);
}

TEST(Diagnosis, ThePromptsAnswerFormIsWhatTheReaderReads) {
  const std::string prompt = system_prompt();
  const std::string form = prompt.substr(prompt.rfind('\n') + 1);
  const auto example = parse_json_strict(form);
  ASSERT_TRUE(example) << form;
  const auto read = read_diagnosis(form);
  ASSERT_TRUE(read) << read.error();
  ASSERT_EQ(read->steps.size(), 1u);

  // Every field the service writes is in the form, in the record's order; the
  // verdict (allowed, blockReason) is this program's own.
  const Json written = write_value(*read);
  EXPECT_EQ(keys_of(*example), keys_of(written));
  std::vector<std::string> step_fields = keys_of(written["steps"][0]);
  std::erase(step_fields, "allowed");
  std::erase(step_fields, "blockReason");
  EXPECT_EQ(keys_of((*example)["steps"][0]), step_fields);
}

TEST(Diagnosis, TheCachesThePromptLetsTheServiceRemovePassTheFilter) {
  const std::vector<std::string> caches = split_at(prompt_part("rm 只能删除缓存：", "）"), "、");
  ASSERT_GE(caches.size(), 2u);
  for (std::string cache : caches) {
    // A module's and the SDK's folders are named by the step.
    for (const auto& [placeholder, folder] :
         {std::pair<std::string, std::string>{"<模块>", "mylib"},
          std::pair<std::string, std::string>{"<Flutter SDK 文件夹>", "C:/flutter"}}) {
      if (const auto at = cache.find(placeholder); at != std::string::npos)
        cache.replace(at, placeholder.size(), folder);
    }
    EXPECT_EQ(check_command_safety("rm -rf " + cache), std::nullopt) << cache;
  }
}

// The programs and forms the prompt offers come from the filter's own table,
// so that nothing it invites is refused by construction: each form written
// out in full (no value to fill in) passes the filter, and no program the
// filter refuses is offered.
TEST(Diagnosis, ThePromptOffersWhatTheFilterLetsRun) {
  const std::string prompt = system_prompt();
  std::set<std::string> offered;
  for (const std::string& line : split_at(prompt, "\n")) {
    if (!line.starts_with("   - ")) continue;
    for (const std::string& form : split_at(line.substr(5), "；")) {
      if (!form.starts_with('<')) offered.insert(form.substr(0, form.find(' ')));
      if (form.find_first_of("<[（") != std::string::npos) continue;
      EXPECT_EQ(check_command_safety(form), std::nullopt) << form;
    }
  }
  for (const char* program :
       {"flutter", "dart", "sdkmanager", "avdmanager", "keytool", "gradlew", "git", "rm", "setx"}) {
    EXPECT_TRUE(offered.contains(program)) << program;
  }
  for (const char* program : {"brew", "xcrun", "java"}) {
    EXPECT_FALSE(offered.contains(program)) << program;
    EXPECT_NE(check_command_safety(std::string(program) + " --version"), std::nullopt) << program;
  }
  for (const char* refused :
       {"不允许修改项目依赖", "不允许从内置镜像和官方地址以外的地址下载", "不允许设置或使用代理"}) {
    EXPECT_TRUE(prompt.contains(refused)) << refused;
  }
}

TEST(Diagnosis, TheUserMessageNamesSceneTargetsProjectAndEachSection) {
  const DiagnoseRequest build{"build", {"apk", "aab"}, "/p/app", "log", "上一轮\n"};
  EXPECT_EQ(user_message(build, "{\n  \"os\": \"linux\"\n}", "doctor"),
            "场景：执行 flutter build 打包时出错\n打包目标：apk, aab\n系统：" + test::workstation_name() +
                "\n项目目录：/p/app\n\n"
                "【环境检测】\n{\n  \"os\": \"linux\"\n}\n\n【flutter doctor -v】\ndoctor\n\n【日志（末尾）】\nlog\n\n"
                "【上一轮诊断与执行结果】\n上一轮\n");
  for (const char* context : {"Setup", "build", ""}) {
    EXPECT_THAT(user_message({context, {}, "", "", " \n\t"}, "", ""),
                StartsWith("场景：执行 flutter build 打包时出错\n打包目标：-\n"));
  }
  EXPECT_EQ(user_message({"setup", {}, "", "", " \n "}, "null", "d"),
            "场景：安装环境时出错\n打包目标：-\n系统：" + test::workstation_name() +
                "\n项目目录：-\n\n【环境检测】\nnull\n\n"
                "【flutter doctor -v】\nd\n\n【日志（末尾）】\n");
}

TEST(Diagnosis, TailsKeepWholeCharacters) {
  EXPECT_EQ(utf8_tail(std::string(14000, 'x'), 14000).size(), 14000u);
  std::string log(20000, 'x');
  log.replace(5999, 3, "界");  // bytes 5999-6001; byte 6000 is inside it
  const std::string tail = utf8_tail(log, 14000);
  EXPECT_EQ(tail, log.substr(6002));
  log.replace(5999, 3, "xxx");
  log.replace(6000, 3, "界");
  EXPECT_EQ(utf8_tail(log, 14000), log.substr(6000));
}

const std::string kEnvironmentAnswer =
    R"({"summary":"缺少 Android SDK","cause":"c","isEnvironmentIssue":true,"codeIssueHint":"",)"
    R"("steps":[{"title":"装 SDK","kind":"install","item":"android","command":"","explanation":"e"},)"
    R"({"title":"清缓存","kind":"command","item":null,"command":"flutter clean","explanation":null,"allowed":false}]})";

TEST(Diagnosis, AnswersAreReadStrictlyAndEveryStepGetsItsOwnVerdict) {
  struct Case {
    std::string answer;
    std::string expected;  // the Diagnosis as compact JSON, or the start of the message
  } cases[] = {
      {"```json\n" + kEnvironmentAnswer + "\n```",
       R"({"summary":"缺少 Android SDK","cause":"c","isEnvironmentIssue":true,"codeIssueHint":"","steps":[)"
       R"({"title":"装 SDK","kind":"install","item":"android","command":"","explanation":"e","allowed":true,"blockReason":""},)"
       R"({"title":"清缓存","kind":"command","item":"","command":"flutter clean","explanation":"","allowed":true,"blockReason":""}]})"},
      {"好的，结论如下：" +
           std::string(R"({"summary":"s","isEnvironmentIssue":false,"codeIssueHint":"改 main.dart",)"
                       R"("steps":[{"kind":"install","item":"jdk"}]})") +
           " 希望有帮助",
       R"({"summary":"s","cause":"","isEnvironmentIssue":false,"codeIssueHint":"改 main.dart","steps":[]})"},
      {R"({"summary":"s","steps":[{"kind":"install","item":"jdk"}]})",
       R"({"summary":"s","cause":"","isEnvironmentIssue":false,"codeIssueHint":"","steps":[]})"},
      {R"({"isEnvironmentIssue":true,"steps":[{"kind":"Install","item":"jdk","allowed":true},)"
       R"({"kind":"install","item":"JDK"},{"kind":"install","item":null},{"kind":"command","command":"flutter pub add x"},)"
       R"({"kind":"manual","command":"open Xcode","allowed":true,"blockReason":"x"}],"extra":1})",
       R"({"summary":"","cause":"","isEnvironmentIssue":true,"codeIssueHint":"","steps":[)"
       R"({"title":"","kind":"manual","item":"jdk","command":"","explanation":"","allowed":false,"blockReason":""},)"
       R"({"title":"","kind":"install","item":"JDK","command":"","explanation":"","allowed":false,"blockReason":"未知的安装项 JDK"},)"
       R"({"title":"","kind":"install","item":"","command":"","explanation":"","allowed":false,"blockReason":"未知的安装项 "},)"
       R"({"title":"","kind":"command","item":"","command":"flutter pub add x","explanation":"","allowed":false,"blockReason":"不允许修改项目依赖或创建项目"},)"
       R"({"title":"","kind":"manual","item":"","command":"open Xcode","explanation":"","allowed":false,"blockReason":""}]})"},
      {R"(["s","c",true,"",[["t","command","","sudo rm -rf /","e"]]])",
       R"({"summary":"s","cause":"c","isEnvironmentIssue":true,"codeIssueHint":"","steps":[)"
       R"({"title":"t","kind":"command","item":"","command":"sudo rm -rf /","explanation":"e","allowed":false,"blockReason":"需要管理员权限，请复制到终端自己执行"}]})"},
      {"抱歉，我无法判断。", kUnreadable},
      {"} 先有右括号 {", kUnreadable},
      {R"({"summary":"a","summary":"b"})", kUnreadable},
      {R"({"summary":1})", kUnreadable},
      {R"({"isEnvironmentIssue":"true"})", kUnreadable},
      {R"({"steps":{}})", kUnreadable},
      {R"(["s","c",true,"",[],"surplus"])", kUnreadable},
  };
  for (const Case& c : cases) {
    const auto diagnosis = read_diagnosis(c.answer);
    if (diagnosis) {
      EXPECT_EQ(to_compact_json(write_value(*diagnosis)), c.expected) << c.answer;
    } else {
      EXPECT_THAT(diagnosis.error(), StartsWith(c.expected)) << c.answer;
      EXPECT_EQ(c.expected, kUnreadable) << c.answer << ": " << diagnosis.error();
    }
  }
}

// A user with a Flutter SDK whose doctor is the recorder, and a local AI service.
class DiagnoseCommand : public testing::Test {
 protected:
  void SetUp() override {
#ifndef KS_TEST_HOOKS
    GTEST_SKIP() << "a release build sends only to https:// addresses";
#endif
    test::install_batch_stand_in(home_.path() / "flutter" / "bin", "flutter.bat");
    env_.set("KS_FAKE_LOG", (home_.path() / "fake.log").string());
    env_.set("KS_FAKE_DIR", home_.path().string());
    env_.unset("KS_FAKE_ENV");
    ASSERT_TRUE(write_file(home_.path() / "flutter.out", "Doctor summary\n"));
    ASSERT_TRUE(write_file(home_.path() / "flutter.err", "stderr line\n"));
    ASSERT_TRUE(write_file(home_.path() / "flutter.code", "1"));
  }

  std::vector<std::vector<std::string>> doctor_calls() const {
    return test::recorded_calls(home_.path() / "fake.log", "flutter");
  }

  void save(const std::string& key) {
    Settings settings;
    settings.flutterPath = (home_.path() / "flutter").string();
    settings.ai = {"deepseek", key, service_.base_url(), ""};
    ASSERT_TRUE(save_settings(settings));
  }

  static Json environment() { return Json::parse(R"({"os":"linux","flutterPath":"/f","errors":["e"]})"); }

  test::TempHome home_;
  test::ScopedEnv env_;
  test::ScopedCredentialStore credentials_;
  test::ChatService service_;
};

TEST_F(DiagnoseCommand, SendsTheWorkstationsFactsAndReturnsTheJudgedAnswer) {
  save("sk-1");
  service_.set_answer(kEnvironmentAnswer);
  const DiagnoseRequest request{"setup", {}, "", "FAILURE: Build failed", ""};
  const auto diagnosis = ai_diagnose(request, environment);
  ASSERT_TRUE(diagnosis) << diagnosis.error();
  EXPECT_EQ(diagnosis->steps.size(), 2u);
  EXPECT_TRUE(diagnosis->steps[1].allowed);

  const Json body = Json::parse(service_.requests().at(0).body);
  EXPECT_EQ(body["response_format"], Json::parse(R"({"type":"json_object"})"));
  EXPECT_EQ(body["messages"][0]["content"], system_prompt());
  const std::string environment_text =
      "{\n  \"errors\": [\n    \"e\"\n  ],\n  \"flutterPath\": \"/f\",\n  \"os\": \"linux\"\n}";
  EXPECT_EQ(body["messages"][1]["content"], user_message(request, environment_text, "Doctor summary\nstderr line\n"));
  EXPECT_EQ(doctor_calls(), (std::vector<std::vector<std::string>>{{"doctor", "-v"}}));
}

// Each row goes out as the log excerpt and as the previous round's text.
TEST_F(DiagnoseCommand, SecretsInTheLogAndThePreviousRoundNeverReachTheService) {
  struct Row {
    std::string text;
    std::vector<std::string> secrets;
    std::string sent;
  };
  const std::vector<Row> rows = {
      // the build's command line: arguments joined by blanks, unquoted
      {"$ flutter build apk --release --build-number=7 --dart-define=API_KEY=\"sk-live-123\" "
       "--dart-define=SECRET=two words --dart-define=EMPTY= --dart-define=NOTE=x --y z",
       {"sk-live-123", "two words", "words", "--y z"},
       "$ flutter build apk --release --build-number=7 --dart-define=API_KEY=*** --dart-define=SECRET=*** "
       "--dart-define=EMPTY=*** --dart-define=NOTE=***"},
      // quoted and two-word forms as a shell command line writes them
      {"$ cmd /C flutter build apk \"--dart-define=SECRET=two words\" '--dart-define=TOKEN=a\"b' "
       "--dart-define 'NAME=single quoted' --dart-define PLAIN=two-word-form --dart-define=\n"
       "--dart-define-from-file secrets.json --dart-define=LAST=tail-value",
       {"two words", "a\\\"b", "single quoted", "two-word-form", "secrets.json", "tail-value"},
       "$ cmd /C flutter build apk \"--dart-define=SECRET=***\" '--dart-define=TOKEN=***' "
       "--dart-define 'NAME=***' --dart-define PLAIN=*** --dart-define=\n"
       "--dart-define-from-file *** --dart-define=LAST=***"},
      // a defines file: its name, and the lines flutter echoes when it cannot read one
      {"$ flutter build apk --dart-define-from-file=config/prod.env\n"
       "Unable to parse file provided for --dart-define-from-file.\n"
       "Invalid property line: API_KEY sk-from-file\n"
       "Multi-line value is not supported: TOKEN=\"sk-multi",
       {"prod.env", "sk-from-file", "sk-multi"},
       "$ flutter build apk --dart-define-from-file=***\n"
       "Unable to parse file provided for --dart-define-from-file.\n"
       "Invalid property line: ***\n"
       "Multi-line value is not supported: ***"},
      // the defines flutter encodes for Gradle and Xcode
      {"[  +3 ms] executing: gradlew -Pdart-defines=QVBJX0tFWT1zay0x,RU5WPXA= -Ptarget=lib/main.dart assembleRelease\n"
       "    export DART_DEFINES=QVBJX0tFWT1zay0x",
       {"QVBJX0tFWT1zay0x", "RU5WPXA="},
       "[  +3 ms] executing: gradlew -Pdart-defines=*** -Ptarget=lib/main.dart assembleRelease\n"
       "    export DART_DEFINES=***"},
      // a token in an address, as git prints a remote
      {"Cloning https://user:ghp_secret123@github.com/org/private.git\n"
       "remote.origin.url=https://x-access-token:tok456@example.com/r.git",
       {"ghp_secret123", "tok456", "x-access-token"},
       "Cloning https://***@github.com/org/private.git\n"
       "remote.origin.url=https://***@example.com/r.git"},
      // the defines flutter hands the Dart compiler, beside the compiler's own settings
      {"[  +12 ms] executing: /f/bin/cache/dart-sdk/bin/dartaotruntime "
       "/f/bin/cache/dart-sdk/bin/snapshots/frontend_server_aot.dart.snapshot --target=flutter "
       "-DAPI_KEY=sk-front-777 -Ddart.vm.profile=false -Ddart.vm.product=true -DFLUTTER_VERSION=3.24.3 --aot "
       "package:app/main.dart",
       {"sk-front-777"},
       "[  +12 ms] executing: /f/bin/cache/dart-sdk/bin/dartaotruntime "
       "/f/bin/cache/dart-sdk/bin/snapshots/frontend_server_aot.dart.snapshot --target=flutter "
       "-DAPI_KEY=*** -Ddart.vm.profile=false -Ddart.vm.product=true -DFLUTTER_VERSION=3.24.3 --aot "
       "package:app/main.dart"},
      // the defines of flutter assemble, each Base64-encoded; older flutter's percent-encoded ones
      {"[  +3 ms] executing: /f/bin/flutter assemble -dTargetPlatform=android-arm64 -dBuildMode=release "
       "-dDartDefines=QVBJX0tFWT1zay1iNjQtOTk5,RU5WPXByb2Q= -dTreeShakeIcons=true android_aot_bundle_release\n"
       "dart_defines = \"API_KEY%3Dsk-pct-444,ENV%3Dprod\"",
       {"QVBJX0tFWT1zay1iNjQtOTk5", "RU5WPXByb2Q", "sk-pct-444"},
       "[  +3 ms] executing: /f/bin/flutter assemble -dTargetPlatform=android-arm64 -dBuildMode=release "
       "-dDartDefines=*** -dTreeShakeIcons=true android_aot_bundle_release\n"
       "dart_defines = \"***\""},
      // a command line written as JSON
      {"[        ] Running command: [\"/f/bin/flutter\",\"build\",\"apk\",\"--dart-define\",\"API_KEY=sk-json-555\","
       "\"--release\"]",
       {"sk-json-555"},
       "[        ] Running command: [\"/f/bin/flutter\",\"build\",\"apk\",\"--dart-define\",\"API_KEY=***\","
       "\"--release\"]"},
      // signing values: the properties file, Gradle's injected ones, keytool's
      {"storePassword=store-pass-1\nkeyPassword=key-pass-2\nkeyAlias=upload\nstoreFile=/home/u/upload.jks\n"
       "gradlew -Pandroid.injected.signing.store.password=gp-pass-4 -Pandroid.injected.signing.key.alias=upload "
       "assembleRelease\n"
       "$ keytool -list -v -keystore android/app/upload.jks -storepass kt-pass-3",
       {"store-pass-1", "key-pass-2", "gp-pass-4", "kt-pass-3"},
       "storePassword=***\nkeyPassword=***\nkeyAlias=upload\nstoreFile=/home/u/upload.jks\n"
       "gradlew -Pandroid.injected.signing.store.password=*** -Pandroid.injected.signing.key.alias=upload "
       "assembleRelease\n"
       "$ keytool -list -v -keystore android/app/upload.jks -storepass ***"},
      // tokens in the environment, a header and a mirror's address
      {"GITHUB_TOKEN=ghp_envtoken123 flutter pub get\n> Authorization: Bearer eyJhbGciOi.payload.sig\n"
       "Got 401 from https://deploy:mirror-pass-9@pub.example.cn/api/packages/http",
       {"ghp_envtoken123", "eyJhbGciOi", "payload.sig", "mirror-pass-9", "deploy"},
       "GITHUB_TOKEN=*** flutter pub get\n> Authorization: Bearer ***\n"
       "Got 401 from https://***@pub.example.cn/api/packages/http"},
      // signing values as a Groovy script writes them and Gradle quotes them, no "=" between
      {"build file '/home/u/app/android/app/build.gradle': 33: unexpected token: keyPassword @ line 33, column 13.\n"
       "            storePassword 'gs-store-11'\n"
       "            keyPassword \"gs-key-22\"",
       {"gs-store-11", "gs-key-22"},
       "build file '/home/u/app/android/app/build.gradle': 33: unexpected token: keyPassword @ line 33, column 13.\n"
       "            storePassword '***'\n"
       "            keyPassword \"***\""},
      // names that end in pass, pwd, secret, token or key, with "=", ":" and quotes
      {"STORE_PASS=sp-env-33 KEYSTORE_PASS=\"ks env 44\" storePass=sp-55 keyPass=kp-66 DB_PWD=pw-67 ./gradlew\n"
       "AWS_SECRET_ACCESS_KEY=wJalrXUtnFEMI/K7MDENG SECRET_KEY=sk-77x SIGNING_KEY=sg-88x PRIVATE_KEY=pk-99x\n"
       "{\"apiKey\":\"json-key-10\", \"token\": \"json-tok-11\"} storePassword: yaml-pass-12 clientSecret 'cs-13'\n"
       "$ keytool -list -keystore upload.jks -storepass=ktq-14",
       {"sp-env-33", "ks env 44", "sp-55", "kp-66", "pw-67", "wJalrXUtnFEMI", "sk-77x", "sg-88x", "pk-99x",
        "json-key-10", "json-tok-11", "yaml-pass-12", "cs-13", "ktq-14"},
       "STORE_PASS=*** KEYSTORE_PASS=\"***\" storePass=*** keyPass=*** DB_PWD=*** ./gradlew\n"
       "AWS_SECRET_ACCESS_KEY=*** SECRET_KEY=*** SIGNING_KEY=*** PRIVATE_KEY=***\n"
       "{\"apiKey\":\"***\", \"token\": \"***\"} storePassword: *** clientSecret '***'\n"
       "$ keytool -list -keystore upload.jks -storepass=***"},
      // credentials without a scheme: curl's, a proxy variable's, an address inside another, percent-encoded
      {"$ curl -u deploy:curl-pw-14 https://pub.example.cn/api/packages/http\n"
       "http_proxy=deploy:proxy-pw-15@proxy:8080\n"
       "GET /login?next=https%3A%2F%2Fdeploy%3Aenc-pw-16%40pub.example.cn%2Fapi",
       {"curl-pw-14", "proxy-pw-15", "enc-pw-16", "deploy"},
       "$ curl -u *** https://pub.example.cn/api/packages/http\n"
       "http_proxy=***@proxy:8080\n"
       "GET /login?next=https%3A%2F%2F***%40pub.example.cn%2Fapi"},
      // signed and keyed addresses
      {"GET https://maps.googleapis.com/maps/api/staticmap?center=0,0&key=AIzaSyD-maps-17\n"
       "GET https://acct.blob.core.windows.net/c/f.zip?sv=2021-08-06&sig=sas%2Bsig-18&se=2030\n"
       "GET https://cdn.example.cn/f.zip?signature=sg-19&token=tk-20&access_token=at-21&X-Amz-Signature=amz-22",
       {"AIzaSyD-maps-17", "sas%2Bsig-18", "sg-19", "tk-20", "at-21", "amz-22"},
       "GET https://maps.googleapis.com/maps/api/staticmap?center=0,0&key=***\n"
       "GET https://acct.blob.core.windows.net/c/f.zip?sv=2021-08-06&sig=***&se=2030\n"
       "GET https://cdn.example.cn/f.zip?signature=***&token=***&access_token=***&X-Amz-Signature=***"},
      // settings, task names and coordinates that only look like those forms
      {"> Task :app:validateSigningRelease\n> Task :app:signingReport\n"
       "keyAlias=upload minSdkVersion=21 primaryKey=id bypass=true\n"
       "PWD=/home/u/app OLDPWD=/home/u\n"
       "build file '/home/u/app/android/app/build.gradle': 12: unexpected token: } @ line 12, column 1.\n"
       "Could not resolve androidx.core:core:1.9.0@aar and the key 'flutter.sdk'\n"
       "git clone git@github.com:org/repo.git; sort -u names.txt",
       {},
       "> Task :app:validateSigningRelease\n> Task :app:signingReport\n"
       "keyAlias=upload minSdkVersion=21 primaryKey=id bypass=true\n"
       "PWD=/home/u/app OLDPWD=/home/u\n"
       "build file '/home/u/app/android/app/build.gradle': 12: unexpected token: } @ line 12, column 1.\n"
       "Could not resolve androidx.core:core:1.9.0@aar and the key 'flutter.sdk'\n"
       "git clone git@github.com:org/repo.git; sort -u names.txt"},
      // settings and errors that only look like the forms reach the service as they are
      {"Execution failed for task ':app:packageRelease'.\n"
       "> Keystore was tampered with, or password was incorrect\n"
       "org.gradle.jvmargs=-Xmx4G -Dfile.encoding=UTF-8\n"
       "cmake -DCMAKE_BUILD_TYPE=Release -DFLUTTER_TARGET_PLATFORM=linux-x64 /p/app/linux\n"
       "lib/main.dart:12:5: Error: Unexpected token '='.",
       {},
       "Execution failed for task ':app:packageRelease'.\n"
       "> Keystore was tampered with, or password was incorrect\n"
       "org.gradle.jvmargs=-Xmx4G -Dfile.encoding=UTF-8\n"
       "cmake -DCMAKE_BUILD_TYPE=Release -DFLUTTER_TARGET_PLATFORM=linux-x64 /p/app/linux\n"
       "lib/main.dart:12:5: Error: Unexpected token '='."},
  };
  save("sk-1");
  service_.set_answer(R"({"summary":"s"})");
  for (std::size_t i = 0; i < rows.size(); ++i) {
    ASSERT_TRUE(ai_diagnose({"build", {"apk"}, "", rows[i].text, rows[i].text}, environment));
    const std::string body = service_.requests().at(i).body;
    for (const std::string& secret : rows[i].secrets) EXPECT_FALSE(body.contains(secret)) << secret;
    const std::string message = Json::parse(body)["messages"][1]["content"];
    EXPECT_THAT(message, testing::HasSubstr("【日志（末尾）】\n" + rows[i].sent + "\n\n【上一轮诊断与执行结果】\n" +
                                            rows[i].sent))
        << rows[i].text;
  }
}

// The command masks what the program knows by value, as written,
// percent-encoded and in Base64, wherever it stands: in the doctor's text,
// the log and the previous round alike.
TEST_F(DiagnoseCommand, TheSecretsTheProgramKnowsNeverReachTheService) {
  save("sk-ai-key-4242");
  ASSERT_TRUE(account::save_account({"acct-token-8080", {}}));
  const fs::path project = home_.path() / "app";
  ASSERT_TRUE(write_file(project / "android" / "key.properties",
                         key_properties_text("kp@store#1234", "kp-key-5678", "upload", "upload.jks")));
  ASSERT_TRUE(update_settings([&](Settings& settings) {
    settings.projectPrefs[project.string()] =
        Json{{"build", {{"dartDefines", "API_KEY=sk-define-6060\nENV=prod\nSECRET=two words here\n"}}}};
  }));
  ASSERT_TRUE(
      write_file(home_.path() / "flutter.out",
                 "[✓] Flutter (Channel stable, 3.24.3, on Ubuntu 22.04.4 LTS, locale en_US.UTF-8)\n"
                 "    • Flutter version 3.24.3 on channel stable at /home/u/flutter\n"
                 "    • Upstream repository https://ghp_doctor111@github.com/flutter/flutter.git\n"
                 "    • FLUTTER_GIT_URL = https://ghp_doctor111@github.com/flutter/flutter.git\n"
                 "    • Pub download mirror https://deploy:mirror-pass-9@pub.example.cn\n"
                 "    • Flutter download mirror https://deploy:mirror-pass-9@storage.example.cn\n"
                 "    • FLUTTER_STORAGE_BASE_URL = https://storage.example.cn/f?sig=doctor-sig-23&key=doctor-key-24\n"
                 "    • OPENAI_KEY set to sk-ai-key-4242\n"));
  const std::string log =
      "Error: key sk-define-6060 was refused by https://api.example.com (ENV prod)\n"
      "GET /sign?pw=kp%40store%231234&alias=upload\n"
      "signing with kp-key-5678 as upload failed\n"
      "defines RU5WPXByb2QsQVBJX0tFWT1zay1kZWZpbmUtNjA2MA== read\n"
      "session acct-token-8080, cached YWNjdC10b2tlbi04MDgw\n"
      "note: two words here\n";
  service_.set_answer(R"({"summary":"s"})");
  const Json request = {
      {"context", "build"}, {"targets", {"apk"}}, {"projectPath", project.string()}, {"logs", log}, {"previous", log}};
  const Answer answer = test::invoke_command("ai_diagnose", {{"request", request}});
  ASSERT_TRUE(answer.ok) << answer.json;

  const std::string body = service_.requests().at(0).body;
  const std::string message = Json::parse(body)["messages"][1]["content"];
  for (const std::string secret :
       {"sk-ai-key-4242", "acct-token-8080", "YWNjdC10b2tlbi04MDgw", "kp@store#1234", "kp%40store%231234",
        "kp-key-5678", "sk-define-6060", "QVBJX0tFWT1zay1kZWZpbmUtNjA2MA", "two words here", "ghp_doctor111",
        "mirror-pass-9", "doctor-sig-23", "doctor-key-24"}) {
    EXPECT_FALSE(body.contains(secret)) << secret;
    EXPECT_FALSE(message.contains(secret)) << secret;
  }
  for (const std::string kept :
       {"Flutter version 3.24.3 on channel stable at /home/u/flutter", "github.com/flutter/flutter.git",
        "@pub.example.cn", "refused by https://api.example.com (ENV prod)", "&alias=***", "as *** failed", "note: ***",
        "OPENAI_KEY set to ***", "storage.example.cn/f?sig=***&key=***"}) {
    EXPECT_TRUE(message.contains(kept)) << kept << "\n" << message;
  }
}

// The signing values a project's Gradle build reads are known by value:
// every value of the file its signingConfigs read, the secret ones of every
// other properties file its scripts load, in whichever order and form they
// name them, and the passwords a signingConfigs block writes out.
// The log names each value bare, as only a known value is masked.
TEST_F(DiagnoseCommand, TheSigningValuesTheGradleBuildReadsNeverReachTheService) {
  struct Row {
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<std::string> secrets;
    std::vector<std::string> kept;
  };
  const std::string loads_local_properties =
      "def localProperties = new Properties()\n"
      "def localPropertiesFile = rootProject.file('local.properties')\n"
      "if (localPropertiesFile.exists()) {\n"
      "    localPropertiesFile.withReader('UTF-8') { reader ->\n"
      "        localProperties.load(reader)\n"
      "    }\n"
      "}\n";
  const std::string signs_from_properties =
      "android {\n"
      "    signingConfigs {\n"
      "        release {\n"
      "            keyAlias keystoreProperties['keyAlias']\n"
      "            keyPassword keystoreProperties['keyPassword']\n"
      "            storeFile keystoreProperties['storeFile'] ? file(keystoreProperties['storeFile']) : null\n"
      "            storePassword keystoreProperties['storePassword']\n"
      "        }\n"
      "    }\n"
      "}\n";
  const std::vector<Row> rows = {
      // another properties file loaded before the signing one
      {{{"android/app/build.gradle",
         loads_local_properties +
             "def versionProperties = new Properties()\n"
             "versionProperties.load(new FileInputStream(rootProject.file('version.properties')))\n"
             "def keystoreProperties = new Properties()\n"
             "def keystorePropertiesFile = rootProject.file('key.properties')\n"
             "if (keystorePropertiesFile.exists()) {\n"
             "    keystoreProperties.load(new FileInputStream(keystorePropertiesFile))\n"
             "}\n" +
             signs_from_properties},
        {"android/local.properties", "sdk.dir=/home/u/Android/Sdk\nflutter.sdk=/home/u/flutter\n"},
        {"android/version.properties", "versionName=1.4.2-beta\nversionCode=42\n"},
        {"android/key.properties", key_properties_text("kv-store-31", "kv-key-32", "upload-alias", "upload.jks")}},
       {"kv-store-31", "kv-key-32", "upload-alias"},
       {"1.4.2-beta", "/home/u/Android/Sdk"}},
      // a file beside android/, and one named through ${rootDir} by the root project's script
      {{{"android/app/build.gradle",
         "def keystoreProperties = new Properties()\n"
         "keystoreProperties.load(new FileInputStream(new File(rootProject.projectDir.parentFile, "
         "'signing/release.properties')))\n" +
             signs_from_properties},
        {"signing/release.properties", "storePassword=rel-store-37\nkeyPassword=rel-key-38\nkeyAlias=release-alias\n"},
        {"android/build.gradle",
         "def secrets = new Properties()\n"
         "file(\"${rootDir}/secrets.properties\").withInputStream { secrets.load(it) }\n"
         "allprojects { ext.mapsKey = secrets['MAPS_API_KEY'] }\n"},
        {"android/secrets.properties", "MAPS_API_KEY=AIzaSy-maps-39\nMAPS_REGION=asia-east2\n"}},
       {"rel-store-37", "rel-key-38", "release-alias", "AIzaSy-maps-39"},
       {"asia-east2"}},
      // the signing file's values whatever their names say
      {{{"android/app/build.gradle",
         "def keystoreProperties = new Properties()\n"
         "def keystorePropertiesFile = rootProject.file('../secrets/upload.properties')\n"
         "keystoreProperties.load(new FileInputStream(keystorePropertiesFile))\n"
         "android {\n"
         "    signingConfigs {\n"
         "        release {\n"
         "            keyAlias keystoreProperties['alias.name']\n"
         "            keyPassword keystoreProperties['ks.pw']\n"
         "            storeFile file(keystoreProperties['ks.file'])\n"
         "            storePassword keystoreProperties['ks.pw']\n"
         "        }\n"
         "    }\n"
         "}\n"},
        {"secrets/upload.properties", "ks.pw=cfg-store-41\nalias.name=cfg-alias-42\nks.file=/keys/cfg-43.jks\n"}},
       {"cfg-store-41", "cfg-alias-42", "/keys/cfg-43.jks"},
       {}},
      // passwords written out in the block, Groovy and Kotlin DSL
      {{{"android/app/build.gradle",
         "android {\n"
         "    signingConfigs {\n"
         "        release {\n"
         "            storeFile file(\"my-upload-key.keystore\")\n"
         "            storePassword \"groovy-store-35\"\n"
         "            keyAlias \"my-key-alias\"\n"
         "            keyPassword 'groovy-key-36'\n"
         "        }\n"
         "    }\n"
         "}\n"}},
       {"groovy-store-35", "groovy-key-36"},
       {"my-upload-key.keystore", "my-key-alias"}},
      {{{"android/app/build.gradle.kts",
         "android {\n"
         "    signingConfigs {\n"
         "        create(\"release\") {\n"
         "            storeFile = file(\"my-release-key.jks\")\n"
         "            storePassword = \"kts-store-33\"\n"
         "            keyAlias = \"my-key-alias\"\n"
         "            keyPassword = \"kts-key-34\"\n"
         "        }\n"
         "    }\n"
         "}\n"}},
       {"kts-store-33", "kts-key-34"},
       {"my-release-key.jks", "my-key-alias"}},
  };
  save("sk-1");
  service_.set_answer(R"({"summary":"s"})");
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const fs::path project = home_.path() / ("app" + std::to_string(i));
    for (const auto& [file, text] : rows[i].files) ASSERT_TRUE(write_file(project / file, text));
    std::string log;
    for (const auto& values : {rows[i].secrets, rows[i].kept}) {
      for (const std::string& value : values) log += "signing stopped near " + value + "\n";
    }
    const Json request = {{"context", "build"}, {"projectPath", project.string()}, {"logs", log}};
    const Answer answer = test::invoke_command("ai_diagnose", {{"request", request}});
    ASSERT_TRUE(answer.ok) << answer.json;
    const std::string message = Json::parse(service_.requests().at(i).body)["messages"][1]["content"];
    for (const std::string& secret : rows[i].secrets) EXPECT_FALSE(message.contains(secret)) << secret;
    for (const std::string& kept : rows[i].kept) EXPECT_TRUE(message.contains("near " + kept + "\n")) << kept;
  }
}

TEST_F(DiagnoseCommand, WithoutAKeyTheProbesStillRunAndNothingIsSent) {
  save("");
  EXPECT_EQ(ai_diagnose({}, environment), std::unexpected(std::string("还没有配置 AI，请先到「设置」里填写 API Key")));
  EXPECT_EQ(doctor_calls().size(), 1u);
  EXPECT_TRUE(service_.requests().empty());
}

TEST_F(DiagnoseCommand, WithoutFlutterTheDoctorSectionSaysSo) {
  Settings settings;
  settings.ai = {"deepseek", "sk-1", service_.base_url(), ""};
  settings.flutterPath = (home_.path() / "missing").string();
  ASSERT_TRUE(save_settings(settings));
  service_.set_answer(R"({"summary":"s"})");
  ASSERT_TRUE(ai_diagnose({}, [] { return Json(nullptr); }));
  const std::string message = Json::parse(service_.requests().at(0).body)["messages"][1]["content"];
  EXPECT_THAT(
      message,
      testing::HasSubstr("【环境检测】\nnull\n\n【flutter doctor -v】\n（Flutter 未安装，无法运行 flutter doctor）\n"));
}

}  // namespace
}  // namespace ks::ai
