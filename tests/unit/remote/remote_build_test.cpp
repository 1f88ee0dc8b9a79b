// Whole remote iOS builds against the local SSH server, with their faults.
#include "remote/remote_build.h"

#include <unistd.h>

#include <iterator>
#include <random>
#include <set>

#include "process/long_task.h"
#include "remote_fixture.h"
#include "support/proc_files.h"
#include "support/recording_app.h"
#include "support/waits.h"
#include "unit/signing/keytool_fixture.h"

namespace ks::test {
namespace {

namespace fs = std::filesystem;

std::set<std::string> leftover_children(std::uint32_t server) {
  std::set<std::string> children;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    if (entry.path().filename().string().find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string text = read_proc_file(entry.path() / "stat");
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos || close + 2 > text.size()) continue;
    std::istringstream rest(text.substr(close + 2));
    char state;
    long parent = 0;
    rest >> state >> parent;
    const std::string pid = entry.path().filename();
    if (parent == ::getpid() && pid != std::to_string(server)) children.insert(pid + " " + text.substr(0, close + 1));
  }
  return children;
}

// Whether the process exists and has not ended (a zombie has).
bool running_process(const std::string& id) {
  const std::string text = read_proc_file("/proc/" + id + "/stat");
  const std::size_t close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

class RemoteBuildTest : public RemoteMacTest {
 protected:
  void SetUp() override {
    authorize_workstation();
    // A project folder whose name holds blanks and quotes.
    project = home.path() / "projects" / "shop 'it' \"app\"";
    const std::pair<const char*, const char*> files[] = {
        {"pubspec.yaml", "name: shop_app\nversion: 1.4.0+12\n"},
        {"lib/main.dart", "void main() {}\n"},
        {"ios/Runner/Info.plist", "<plist/>\n"},
        {"ios/Pods/Local.txt", "local pods, never uploaded\n"},
        {"build/app.txt", "local build output\n"},
        {".git/HEAD", "ref: refs/heads/main\n"},
        {"assets/data file.txt", "data\n"},
    };
    for (const auto& [name, text] : files) write(project / name, text);
    work = server.home() / "kestrin-builds" / remote_work_name(project);
    run_folder = home.path() / "out dir" / "shop_app_1.4.0_12_20260101_120000";
  }

  static void write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }

  void set_mode(const std::string& mode) { write(project / ".fake_mode", mode); }

  std::expected<std::vector<fs::path>, std::string> build(const std::vector<std::string>& args, bool unsigned_build,
                                                          const std::string& host = "127.0.0.1") {
    TaskContext context{&app, "build", project, state};
    return remote_build_ios(*ssh_target(local_mac(host)), context, args, unsigned_build, run_folder,
                            "shop_app_1.4.0_12");
  }

  std::vector<std::string> step_lines() const { return app.lines("step"); }

  RecordingApp app;
  std::shared_ptr<LongTaskState> state = std::make_shared<LongTaskState>();
  fs::path project;
  fs::path work;
  fs::path run_folder;
};

TEST_F(RemoteBuildTest, SignedBuildFetchesTheIpaAndKeepsTheMacCaches) {
  // Left on the Mac by an earlier build: caches to keep and a stale file.
  write(work / "ios" / "Pods" / "Manifest.lock", "pods\n");
  write(work / "build" / "cache.txt", "cache\n");
  write(work / ".dart_tool" / "package_config.json", "{}\n");
  write(work / "stale.dart", "removed by the upload\n");
  const std::vector<std::string> args = {"build",
                                         "ipa",
                                         "--export-method=app-store",
                                         "--release",
                                         "--build-name=1.4.0",
                                         "--dart-define=GREETING=it's $HOME",
                                         ""};
  const auto result = build(args, false);
  ASSERT_TRUE(result) << result.error() << "\n" << server.log();
  const fs::path ipa = run_folder / "shop_app_1.4.0_12.ipa";
  ASSERT_EQ(*result, std::vector<fs::path>{ipa});
  EXPECT_EQ(read_text(ipa), read_text(work / "build" / "ios" / "ipa" / "Runner.ipa"));
  EXPECT_FALSE(fs::exists(run_folder / ".ksb_download"));

  std::string recorded;
  for (const std::string& arg : args) recorded += arg + '\0';
  EXPECT_EQ(read_text(server.home() / "flutter-args"), recorded);

  EXPECT_TRUE(fs::exists(work / "ios" / "Pods" / "Manifest.lock"));
  EXPECT_FALSE(fs::exists(work / "ios" / "Pods" / "Local.txt"));
  EXPECT_TRUE(fs::exists(work / "build" / "cache.txt"));
  EXPECT_FALSE(fs::exists(work / "build" / "app.txt"));
  EXPECT_TRUE(fs::exists(work / ".dart_tool" / "package_config.json"));
  EXPECT_FALSE(fs::exists(work / "stale.dart"));
  EXPECT_FALSE(fs::exists(work / ".git"));
  EXPECT_EQ(read_text(work / "assets" / "data file.txt"), "data\n");

  EXPECT_EQ(step_lines(), (std::vector<std::string>{"▶ 上传项目到远程 Mac", "▶ 远程 Mac 上执行 flutter build ipa",
                                                    "▶ 下载打包产物"}));
  const auto info = app.lines("info");
  ASSERT_GE(info.size(), 2u);
  EXPECT_EQ(info[0], "连接远程 Mac " + server.user() + "@127.0.0.1 …");
  EXPECT_EQ(info[1],
            "macOS 14.5 · Xcode 15.4 · Flutter 3.24.5 • channel stable • "
            "https://github.com/flutter/flutter.git · CocoaPods 1.15.2");
  EXPECT_NE(std::find(info.begin(), info.end(), "已上传到 " + work.string()), info.end());
  EXPECT_EQ(leftover_children(server.pid()), std::set<std::string>{});
}

// Key material as the real tools write it, for files whose names say nothing.
enum class Made { text, jks, jceks, pkcs12, openssh_key, pem_key };

void make_file(const fs::path& path, Made made) {
  fs::create_directories(path.parent_path());
  const std::string file = shell_quote(path.string());
  switch (made) {
    case Made::text: std::ofstream(path, std::ios::binary) << path.filename().string() << "\n"; return;
    case Made::jks: return make_key(path, "upload", "store-pass", "JKS");
    case Made::jceks: return make_key(path, "upload", "store-pass", "JCEKS");
    case Made::pkcs12: return make_key(path, "upload", "store-pass", "PKCS12");
    case Made::openssh_key:
      ASSERT_EQ(shell("ssh-keygen -q -t ed25519 -N '' -C deploy -f " + file).status, 0);
      fs::remove(path.string() + ".pub");
      return;
    case Made::pem_key:
      ASSERT_EQ(shell("openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out " + file).status, 0);
      return;
  }
}

// What an iOS build never needs stays on the workstation: the other
// platforms' folders at the project's top, .vscode and fastlane folders; and
// outside the files the app bundles, in any letter case, key material by name
// and by content, credential files, .env files, properties files (but in ios
// and macos, key.properties there too), the signing values file the Gradle
// build loads wherever it lies, and backup copies of each. The log names each
// once before the upload. An earlier upload's copies on the Mac go. Every
// file the pubspec bundles is uploaded whatever its name, and so are names
// that only look like the others.
TEST_F(RemoteBuildTest, WhatAnIosBuildNeverNeedsStaysOnTheWorkstation) {
  write(work / "android" / "key.properties", "storePassword=left by an older upload\n");
  write(project / "android/app/build.gradle",
        "def keystoreProperties = new Properties()\n"
        "def keystorePropertiesFile = rootProject.file('../signing/release.cfg')\n"
        "if (keystorePropertiesFile.exists()) {\n"
        "    keystoreProperties.load(new FileInputStream(keystorePropertiesFile))\n"
        "}\n"
        "android {\n    signingConfigs {\n        release {\n"
        "            storePassword keystoreProperties['storePassword']\n        }\n    }\n}\n");
  write(project / "pubspec.yaml",
        "name: shop_app\n"
        "version: 1.4.0+12\n"
        "\n"
        "flutter:\n"
        "  uses-material-design: true\n"
        "  assets:\n"
        "    - .env\n"
        "    - assets/certs/\n"
        "    - assets/config/app.properties # read by the settings screen\n"
        "    - path: assets/prod/\n"
        "      flavors:\n"
        "        - prod\n"
        "    - assets/build/\n"
        "  fonts:\n"
        "    - family: Brand\n"
        "      fonts:\n"
        "        - asset: fonts/Brand.ttf\n"
        "        - asset: fonts/Brand-Bold.ttf\n"
        "          weight: 700\n"
        "  shaders:\n"
        "    - shaders/glow.frag\n");
  write(project / "packages/ui_kit/pubspec.yaml", "name: ui_kit\n\nflutter:\n  assets:\n    - assets/keys/\n");
  struct Case {
    const char* file;
    bool uploaded;
    const char* named_as = nullptr;  // the left-out folder the log names instead of the file
    Made made = Made::text;
  };
  const Case cases[] = {
      {"android/key.properties", false, "android/"},
      {"android/keystore.properties", false, "android/"},
      {"android/app/google-services.json", false, "android/"},
      {"windows/runner/main.cpp", false, "windows/"},
      {"linux/main.cc", false, "linux/"},
      {"web/index.html", false, "web/"},
      {"signing/Release.properties", false},
      {"signing/release.cfg", false},
      {"ci/play-store-credentials.json", false, nullptr, Made::pem_key},
      {"signing/Debug.properties", false},
      {"signing/release.properties", false},
      {"version.properties", false},
      {"lib/signing/Release.properties", false},
      {"android/app/upload.jks", false, "android/"},
      {"ios/certs/UPLOAD.JKS", false},
      {"keys/release.Keystore", false},
      {"keys/release.p12", false},
      {"keys/upload_key.pem", false},
      {"ios/AuthKey_ABC123.P8", false},
      {"lib/config/Key.Properties", false},
      {"ios/key.properties", false},
      {"certs/CodeSigning.pfx", false, nullptr, Made::pkcs12},
      {"keys/server.key", false},
      {"keys/release.bks", false},
      {"deploy/id_ed25519", false, nullptr, Made::openssh_key},
      {"deploy/id_rsa", false},
      {"deploy/id_ecdsa", false},
      {"deploy/id_dsa", false},
      {"fastlane/play-store-credentials.json", false, "fastlane/"},
      {"ios/fastlane/api_key.json", false, "ios/fastlane/"},
      {".vscode/launch.json", false, ".vscode/"},
      {".git-credentials", false},
      {".netrc", false},
      {".npmrc", false},
      {".pypirc", false},
      {"key.properties.bak", false},
      {"upload-keystore.jks.bak", false},
      {"AuthKey_ABC.p8.txt", false},
      {"deploy/id_rsa~", false},
      {".netrc.orig", false},
      {"tools/release-store", false, nullptr, Made::jks},
      {"tools/legacy-store", false, nullptr, Made::jceks},
      {"tools/dist-identity", false, nullptr, Made::pkcs12},
      {"tools/deploy_key", false, nullptr, Made::openssh_key},
      {"lib/certs/server_key.txt", false, nullptr, Made::pem_key},
      {".env.production", false},
      {".envrc", false},
      {"app.env", false},
      {"assets/.env.staging", false},
      {"assets/PROD.ENV", false},
      {".env", true},
      {"assets/certs/pin.pem", true},
      {"assets/certs/client.p12", true, nullptr, Made::pkcs12},
      {"assets/config/app.properties", true},
      {"assets/prod/.env", true},
      {"assets/prod/2.0x/logo.png", true},
      {"assets/build/info.json", true},
      {"fonts/Brand.ttf", true},
      {"shaders/glow.frag", true},
      {"packages/ui_kit/assets/keys/demo.key", true},
      {"packages/ui_kit/lib/ui_kit.dart", true},
      {"ios/Runner/GoogleService-Info.plist", true},
      {"ios/Flutter/Release.properties", true},
      {"macos/Runner/Configs/AppInfo.properties", true},
      {"lib/android/channel.dart", true},
      {"lib/web/page.dart", true},
      {"lib/fastlane_page.dart", true},
      {"assets/windows/icon.png", true},
      {"android.md", true},
      {"docs/key.properties.example", true},
      {"deploy/id_ed25519.pub", true},
      {"lib/keystore_page.dart", true},
      {"assets/env.json", true},
      {"lib/config.env.dart", true},
      {"lib/src/jks.dart", true},
      {"lib/src/p12_reader.dart", true},
      {"lib/src/pem.dart", true},
      {"lib/src/backup.bak.dart", true},
  };
  for (const Case& c : cases) make_file(project / c.file, c.made);
  write(project / "lib/src/pem.dart",
        "const begin = '-----BEGIN PRIVATE KEY-----';\nconst end = '-----END PRIVATE KEY-----';\n");
  write(project / "assets/build/info.json", "{}\n");  // inside a folder named like the build outputs
  std::string json_key = "{\"type\": \"service_account\", \"private_key\": \"";
  for (const char c : read_text(project / "ci/play-store-credentials.json"))
    json_key += c == '\n' ? "\\n" : std::string(1, c);
  write(project / "ci/play-store-credentials.json", json_key + "\"}\n");
  const auto result = build({"build", "ipa"}, false);
  ASSERT_TRUE(result) << result.error();
  std::set<std::string> expected_named;
  for (const Case& c : cases) {
    if (c.uploaded) {
      EXPECT_TRUE(fs::exists(work / c.file) && read_text(work / c.file) == read_text(project / c.file)) << c.file;
    } else {
      EXPECT_FALSE(fs::exists(work / c.file)) << c.file;
      expected_named.insert(c.named_as ? c.named_as : c.file);
    }
  }
  EXPECT_FALSE(fs::exists(work / "android"));
  EXPECT_EQ(read_text(work / "lib/main.dart"), "void main() {}\n");

  // Each left-out file named once, before the upload; nothing else named.
  const auto info = app.lines("info");
  const auto uploaded_line = std::find(info.begin(), info.end(), "已上传到 " + work.string());
  ASSERT_NE(uploaded_line, info.end());
  std::vector<std::string> named;
  for (auto line = info.begin(); line != info.end(); ++line) {
    if (!line->starts_with("不上传 ")) continue;
    EXPECT_LT(line, uploaded_line) << *line;
    named.push_back(
        line->substr(std::string_view("不上传 ").size(), line->find("（") - std::string_view("不上传 ").size()));
  }
  std::ranges::sort(named);
  EXPECT_EQ(named, std::vector<std::string>(expected_named.begin(), expected_named.end()));
}

TEST_F(RemoteBuildTest, UnsignedBuildOverIpv6FetchesTheZippedArchive) {
  if (!server.listens_on_ipv6()) GTEST_SKIP() << "no IPv6 loopback here";
  const auto result = build({"build", "ipa", "--no-codesign"}, true, "::1");
  ASSERT_TRUE(result) << result.error();
  const fs::path zip = run_folder / "shop_app_1.4.0_12_ios_unsigned.xcarchive.zip";
  ASSERT_EQ(*result, std::vector<fs::path>{zip});
  PreparedCommand list = tool_command("unzip");
  list.arg("-Z1").arg(zip.string());
  const auto listed = run_capture(list);
  ASSERT_TRUE(listed && listed->success);
  EXPECT_NE(listed->stdout_text.find("Runner.xcarchive/Info.plist"), std::string::npos);
}

TEST_F(RemoteBuildTest, TwoPackagesGiveOneArtifactReplacingAnOlderOne) {
  set_mode("two-ipas");
  write(run_folder / "shop_app_1.4.0_12.ipa", "older");
  const auto result = build({"build", "ipa"}, false);
  ASSERT_TRUE(result) << result.error();
  ASSERT_EQ(result->size(), 1u);
  const std::string fetched = read_text(result->front());
  EXPECT_TRUE(fetched == read_text(work / "build/ios/ipa/Runner.ipa") || fetched == "second package\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(run_folder), fs::directory_iterator()), 1);
}

TEST_F(RemoteBuildTest, MissingToolsEndTheBuildBeforeTheUpload) {
  server.set_missing_tools({"flutter", "pod"});
  const auto result = build({"build", "ipa"}, false);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(),
            "远程 Mac 缺少 Flutter、CocoaPods。可以在那台 Mac 上安装「Kestrin网」一键装环境，或手动安装后再试");
  EXPECT_FALSE(fs::exists(server.home() / "kestrin-builds"));
  EXPECT_TRUE(step_lines().empty());
}

TEST_F(RemoteBuildTest, FailedRemoteBuildNeverZipsAndFetchesNothing) {
  set_mode("fail");
  const auto result = build({"build", "ipa", "--no-codesign"}, true);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "远程 Mac 打包失败，请查看日志");
  EXPECT_FALSE(fs::exists(server.home() / "ditto-calls"));
  const auto errors = app.lines("stderr");
  EXPECT_NE(std::find(errors.begin(), errors.end(), "Error (Xcode): No profiles for 'com.example.app' were found"),
            errors.end());
  EXPECT_FALSE(fs::exists(run_folder));
  EXPECT_EQ(leftover_children(server.pid()), std::set<std::string>{});
}

TEST_F(RemoteBuildTest, UploadFailures) {
  // The Mac cannot make the work folder: the whole archive was sent, the
  // upload command failed.
  write(server.home() / "kestrin-builds", "a file in the way");
  auto result = build({"build", "ipa"}, false);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "上传到远程 Mac 失败");
  fs::remove(server.home() / "kestrin-builds");

  // The Mac drops the connection while tar still sends: tar cannot write
  // any more and fails first, with its own words.
  std::string noise(8 << 20, '\0');
  std::mt19937 random(7);
  for (char& c : noise) c = static_cast<char>(random());
  write(project / "assets" / "big.bin", noise);
  server.set_drop_upload(true);
  result = build({"build", "ipa"}, false);
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().starts_with("打包项目文件失败：")) << result.error();
  EXPECT_EQ(step_lines(), (std::vector<std::string>{"▶ 上传项目到远程 Mac", "▶ 上传项目到远程 Mac"}));
  EXPECT_EQ(leftover_children(server.pid()), std::set<std::string>{});
}

TEST_F(RemoteBuildTest, CancelDuringTheUploadEndsWithNothing) {
  write(client.upload_delay_flag(), "");
  app.on_emit = [this](std::string_view, const Json& payload) {
    const std::string line = payload.value("line", "");
    if (payload.value("level", "") == "cmd" && line.find("/bin/sh -c") != std::string::npos) {
      std::thread([state = state] {
        // Wait until the upload's ssh is the recorded child, then cancel.
        for (int i = 0; i < 500; ++i) {
          {
            std::lock_guard lock(state->child_pid_mutex);
            if (state->child_pid) break;
          }
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        cancel_long_task(*state);
      }).detach();
    }
  };
  const auto started = std::chrono::steady_clock::now();
  const auto result = build({"build", "ipa"}, false);
  ASSERT_TRUE(result) << result.error();
  EXPECT_TRUE(result->empty());
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
  EXPECT_EQ(step_lines(), std::vector<std::string>{"▶ 上传项目到远程 Mac"});
  EXPECT_EQ(leftover_children(server.pid()), std::set<std::string>{});
}

// Flutter on the Mac, writing all the time or waiting silently for a child
// (as during a long compile), ends with its children once the workstation
// cancels.
TEST_F(RemoteBuildTest, CancelDuringTheRemoteBuildStopsItOnTheMacToo) {
  for (const char* mode : {"hang", "quiet"}) {
    SCOPED_TRACE(mode);
    set_mode(mode);
    fs::remove(server.home() / "flutter.pids");
    state->cancel_requested = false;
    app.on_emit = [this](std::string_view, const Json& payload) {
      if (payload.value("line", "") == "Running Xcode build...") state->cancel_requested.store(true);
    };
    OnThread running([this] { return build({"build", "ipa"}, false); });
    const auto reached_xcode =
        app.wait_until([this](const std::vector<Event>&) { return state->cancel_requested.load(); });
    cancel_long_task(*state);
    const auto returned = running.result();
    app.on_emit = nullptr;
    ASSERT_TRUE(reached_xcode);
    ASSERT_TRUE(returned) << "the remote build did not end after the cancel";
    const auto& result = *returned;
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "已取消");
    EXPECT_EQ(leftover_children(server.pid()), std::set<std::string>{});
    std::istringstream remote_ids(read_text(server.home() / "flutter.pids"));
    std::vector<std::string> ids{std::istream_iterator<std::string>(remote_ids), {}};
    ASSERT_FALSE(ids.empty());
    for (const std::string& id : ids) {
      for (int i = 0; i < 200 && running_process(id); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
      EXPECT_FALSE(running_process(id)) << "process " << id << " of the remote build";
    }
  }
}

// What the pubspecs bundle, as Flutter reads them: a folder entry gives the
// files directly in it and their resolution variants, not its subfolders
// (where signing files may lie); a vendored package's pubspec nested past
// what can be read is named and bundles nothing, and the build goes on.
TEST_F(RemoteBuildTest, FolderAssetsAndAPubspecTooDeepToRead) {
  write(project / "pubspec.yaml",
        "name: shop_app\n"
        "description: \"A new Flutter project.\"\n"
        "version: 1.4.0+12\n"
        "\n"
        "flutter:\n"
        "\n"
        "  # The following line ensures that the Material Icons font is\n"
        "  uses-material-design: true\n"
        "\n"
        "  assets:\n"
        "    - assets/\n");
  std::string deep = "name: deep\nflutter:\n  assets:\n    - certs/\n";
  for (int i = 0; i < 40000; ++i) deep += "- ";
  write(project / "packages/deep/pubspec.yaml", deep + "\n");
  const std::pair<const char*, bool> files[] = {
      {"assets/logo.png", true},
      {"assets/2.0x/logo.png", true},
      {"assets/3.0x/logo.png", true},
      {"assets/pin.pem", true},
      {"assets/keys/upload.jks", false},
      {"assets/keys/key.properties", false},
      {"assets/2.0x/release.pem", false},  // a variant of no file of the folder
      {"packages/deep/certs/client.pem", false},
      {"packages/deep/lib/deep.dart", true},
  };
  for (const auto& [file, uploaded] : files) write(project / file, std::string(file) + "\n");
  const auto result = build({"build", "ipa"}, false);
  ASSERT_TRUE(result) << result.error();
  for (const auto& [file, uploaded] : files) EXPECT_EQ(fs::exists(work / file), uploaded) << file;
  const auto warnings = app.lines("warn");
  EXPECT_NE(
      std::ranges::find(warnings, "packages/deep/pubspec.yaml 嵌套层级过深，没有读取其中列出的资源，按不含资源处理"),
      warnings.end());
}

}  // namespace
}  // namespace ks::test
