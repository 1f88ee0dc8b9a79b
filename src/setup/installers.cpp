/*
 * Installs one build component at a time, chosen by id from a fixed table. setup_install_item
 * creates the setup folder the installers count on, looks the id up and calls the installer found.
 * The JDK, Flutter and Android installers first check for an existing copy, then download into the
 * setup folder, unpack, and record the result in the user's environment; Git and the Visual Studio
 * tools are handed to winget. The Android installer needs a keytool, so the JDK comes before it.
 * The first failing step ends an installer with its message, and steps already finished generally
 * stay as they are.
 */
#include "setup/installers.h"

#include <algorithm>
#include <array>

#include "platform/files.h"
#include "platform/known_folders.h"
#include "platform/local_time.h"
#include "process/flutter_locator.h"
#include "process/tool_command.h"
#include "setup/download_sources.h"
#include "setup/archives.h"
#include "setup/downloads.h"
#include "setup/folder_replace.h"
#include "setup/java_locator.h"
#include "setup/mirror_indexes.h"
#include "setup/user_env.h"
#include "util/files.h"
#include "util/error_text.h"
#include "util/path_name.h"
#include "util/path_text.h"
#include "util/regex.h"

namespace ks {
namespace {

namespace fs = std::filesystem;

constexpr const char* kAlreadyInstalled = "已安装，无需重复安装";
// The top folder of a JDK 17 archive ("jdk-17.0.12+7").
constexpr const char* kJdkFolder = "jdk-17[0-9A-Za-z.+_-]*";

// Runs a command through run_command; a start failure is the message.
std::expected<bool, std::string> run(TaskContext& context, const PreparedCommand& command) {
  // With the null device as input, a child that asks a question reads end of file instead of
  // waiting for an answer nobody can give.
  return run_command(context, command, platform::ChildStdin::null_device());
}

InstallResult winget_install(TaskContext& context, const std::string& package,
                             const std::vector<std::string>& extra_args) {
  // Only Git is looked for beforehand; for the build tools the decision is left to winget itself.
  if (package == "Git.Git" && find_executable("git")) return InstallOutcome::nothing_to_do(kAlreadyInstalled);
  if (!find_executable("winget")) {
    // The store page is a protocol address and not a program, so it goes through the "start"
    // command of cmd, which hands it to whatever is registered for it.
    PreparedCommand store = tool_command("cmd");
    store.arg("/C").arg("start").arg("ms-windows-store://pdp/?ProductId=9NBLGGH4NNS1");
    (void)start_tool(store, platform::ChildStdin::null_device());  // not waited for; a failure changes nothing
    return InstallOutcome::manual_step("系统缺少 winget，已打开微软商店「应用安装程序」，安装后再点一次");
  }
  PreparedCommand command = tool_command("winget");
  // "-e" makes winget take the id as an exact match. The two agreement flags below answer in
  // advance the questions winget would otherwise ask, since its input is the null device.
  command.arg("install").arg("--id").arg(package).arg("-e");
  command.arg("--accept-package-agreements").arg("--accept-source-agreements");
  for (const std::string& extra : extra_args) command.arg(extra);
  const auto ran = run(context, command);
  // Two levels of failure: no value means the command could not be run and carries its own
  // message, while false means it ran without success and the details are in the log.
  if (!ran) return std::unexpected(ran.error());
  if (!*ran) return std::unexpected("winget 安装失败，请查看日志");
  return InstallOutcome::installed();
}

InstallResult install_jdk(TaskContext& context) {
  // A keytool from Android Studio's own runtime counts too, so a machine with just Android Studio
  // gets no separate JDK.
  if (find_keytool()) return InstallOutcome::nothing_to_do(kAlreadyInstalled);
  const auto download = jdk_download();
  if (!download) return std::unexpected(download.error());
  const auto folder = setup_folder();
  if (!folder) return std::unexpected(folder.error());
  // The name is the same for every JDK version. An archive left by an earlier failed run is
  // replaced, because download_file deletes its destination first.
  const fs::path archive = *folder / path_from_name("jdk17." + std::string(kHostDownloadNames.jdk_archive_extension));
  if (auto done = download_file(context, download->url, archive, download->digest); !done) {
    return std::unexpected(done.error());
  }
  if (auto done = extract_archive(context, archive, java_install_root(), kJdkFolder); !done) {
    return std::unexpected(done.error());
  }
  // Reads the Java root again and takes the last entry, the same one find_keytool tries first
  // among the installed JDKs, so JAVA_HOME and that lookup agree.
  const auto jdks = find_installed_jdks();
  if (jdks.empty()) return std::unexpected("解压后没有找到 JDK");
  const fs::path& jdk = jdks.back();
  emit_log(context, "info", "JDK 位置: " + display_path(jdk));
  if (auto done = set_user_env({{"JAVA_HOME", display_path(jdk)}}, {jdk / "bin"}); !done) {
    return std::unexpected(done.error());
  }
  remove_quietly(archive);
  return InstallOutcome::installed();
}

// The file name a download is saved under: the address's last segment, when
// it is a plain file name (it comes from the network).
std::expected<std::string, std::string> download_name(const std::string& url) {
  // Without a "/" rfind gives npos, and npos + 1 wraps to 0, so the whole text is taken as the
  // name and then tested.
  const std::string name = url.substr(url.rfind('/') + 1);
  // The first character must be a letter or digit, which rules out an empty name, ".." and a
  // leading "-"; separators, ":" and "?" are not in the set at all. "stable/flutter_3.zip" gives
  // "flutter_3.zip", while "flutter.zip?x=1" is refused.
  static const auto plain = rx::Regex::fixed("^[A-Za-z0-9][A-Za-z0-9._+-]*$");
  if (!plain.matches(name)) return std::unexpected("版本信息中的下载文件名无效: " + name);
  return name;
}

// When the profile folder is unknown the path stays relative, so it is resolved against the
// program's current folder.
fs::path profile_folder_or_relative(const fs::path& relative) {
  const auto profile = platform::known_folder(platform::KnownFolder::profile);
  return profile ? *profile / relative : relative;
}

// Runs the new SDK's Flutter once to fetch its Dart SDK, then asks its version.
InstallResult first_flutter_run(TaskContext& context, const fs::path& sdk) {
  emit_log(context, "info", "首次运行 Flutter，正在下载 Dart SDK…");
  const std::string flutter = display_path(sdk / "bin" / path_from_name(executable_name("flutter.bat")));
  // Each pass builds a new command, so the arguments do not add up. An unsuccessful
  // "--disable-analytics" is passed over; only "--version" decides whether the SDK works. A
  // command that cannot be run ends either pass.
  for (const char* argument : {"--disable-analytics", "--version"}) {
    PreparedCommand command = tool_command(flutter);
    apply_mirror_env(command);
    command.arg(argument);
    const auto ran = run(context, command);
    if (!ran) return std::unexpected(ran.error());
    if (std::string_view(argument) == "--version" && !*ran) return std::unexpected("Flutter 初始化失败，请查看日志");
  }
  return InstallOutcome::installed();
}

InstallResult install_flutter(TaskContext& context) {
  if (find_flutter()) return InstallOutcome::nothing_to_do(kAlreadyInstalled);
  const auto release = flutter_stable_release();
  if (!release) return std::unexpected(release.error());
  emit_log(context, "info", "Flutter " + release->label);
  const auto name = download_name(release->url);
  if (!name) return std::unexpected(name.error());
  const auto folder = setup_folder();
  if (!folder) return std::unexpected(folder.error());
  const fs::path archive = *folder / path_from_name(*name);
  // Stays empty when the index gave no usable SHA-256; download_file then compares no digest.
  std::optional<ExpectedDigest> digest;
  if (!release->sha256.empty()) digest = ExpectedDigest{DigestKind::sha256, release->sha256};
  if (auto done = download_file(context, release->url, archive, digest); !done) return std::unexpected(done.error());

  const fs::path development = profile_folder_or_relative("development");
  const fs::path target = development / "flutter";
  std::optional<fs::path> backup;
  std::error_code error;
  // symlink_status looks at the link itself, so a link to a missing folder also counts as present.
  // Whatever is there must move away, because extract_archive never moves its folder over an
  // existing entry. If the status cannot be read, the type is not not_found either, and the rename
  // below reports the error.
  if (fs::symlink_status(target, error).type() != fs::file_type::not_found) {
    // The backup lies beside the original, so the rename needs no copying, and the time in its
    // name, down to the second, keeps it apart from earlier backups.
    backup = development / path_from_name("flutter.bak-" + platform::format_local_time("%Y%m%d%H%M%S"));
    fs::rename(target, *backup, error);
    if (error) return std::unexpected(error_context("备份旧的 flutter 目录失败", error));
    emit_log(context, "warn", "旧目录已备份到 " + display_path(*backup));
  }
  if (auto done = extract_archive(context, archive, development, "flutter"); !done) {
    // The old SDK goes back to its place rather than leaving none.
    if (backup && !fs::exists(target, error)) fs::rename(*backup, target, error);
    // The unpacking error is the one reported, whether or not the old folder could be moved back.
    // Failures after this block leave the new SDK in place and the backup beside it.
    return std::unexpected(done.error());
  }
  remove_quietly(archive);

  const DownloadSources sources = download_sources();
  if (auto done =
          set_user_env({{"PUB_HOSTED_URL", sources.pub_mirror}, {"FLUTTER_STORAGE_BASE_URL", sources.flutter_storage}},
                       {target / "bin"});
      !done) {
    return std::unexpected(done.error());
  }
  // Must follow set_user_env, which has just put the new bin folder into the program's own PATH
  // for this call to pick up.
  refresh_tool_path();
  return first_flutter_run(context, target);
}

// Downloads Google's command-line tools into the SDK's cmdline-tools/latest.
std::expected<void, std::string> install_cmdline_tools(TaskContext& context, const fs::path& sdk) {
  const DownloadSources sources = download_sources();
  const std::string url =
      sources.android_repository + "/android/repository/" + std::string(kHostDownloadNames.android_tools_archive);
  const auto folder = setup_folder();
  if (!folder) return std::unexpected(folder.error());
  const fs::path archive = *folder / "cmdline-tools.zip";
  // The archive's top folder is "cmdline-tools", but the SDK needs its content as
  // "cmdline-tools/latest". extract_archive keeps the folder's name, so it is unpacked aside and
  // then moved under the new one.
  const fs::path unpacked = *folder / "cmdline-tools-unpack";
  if (auto done = download_file(context, url, archive, ExpectedDigest{DigestKind::sha1, sources.android_tools_sha1});
      !done) {
    return done;
  }
  // Clears what an earlier run left, since an existing "cmdline-tools" in there would make the
  // unpacking fail.
  remove_quietly(unpacked);
  if (auto done = extract_archive(context, archive, unpacked, "cmdline-tools"); !done) {
    return std::unexpected(done.error());
  }
  if (auto error = platform::create_folders(sdk / "cmdline-tools")) {
    return std::unexpected(error_context("创建 SDK 目录失败", error));
  }
  if (auto moved = replace_folder(unpacked / "cmdline-tools", sdk / "cmdline-tools" / "latest"); !moved) {
    return std::unexpected(error_context("安装 cmdline-tools 失败", moved.error()));
  }
  remove_quietly(archive);
  return {};
}

InstallResult install_android_sdk(TaskContext& context) {
  const fs::path sdk = find_android_sdk().value_or(default_android_sdk_dir());
  // Both folders are required: an SDK with platform-tools but no accepted licences goes through
  // the steps below again.
  if (is_existing_folder(sdk / "platform-tools") && is_existing_folder(sdk / "licenses")) {
    return InstallOutcome::nothing_to_do(kAlreadyInstalled);
  }
  const auto keytool = find_keytool();
  if (!keytool) return std::unexpected("需要先安装 JDK");
  // The JDK is two levels above keytool: "C:/jdk/bin/keytool.exe" gives "C:/jdk". A bare
  // "bin/keytool.exe" has nothing above "bin" and ends here.
  if (!keytool->parent_path().has_parent_path()) return std::unexpected("找不到 JAVA_HOME");
  const fs::path jdk = keytool->parent_path().parent_path();

  const fs::path sdkmanager =
      sdk / "cmdline-tools" / "latest" / "bin" / path_from_name(executable_name("sdkmanager.bat"));
  // Command-line tools already in place are reused, so a run that failed after this step does not
  // download them again.
  if (!is_existing_file(sdkmanager)) {
    if (auto done = install_cmdline_tools(context, sdk); !done) return std::unexpected(done.error());
  }
  // JAVA_HOME is set on each child because the keytool may have been found elsewhere, for example
  // in Android Studio, with the variable unset or stale.
  const auto sdk_manager_command = [&](const char* what) {
    PreparedCommand command = tool_command(display_path(sdkmanager));
    command.set_env("JAVA_HOME", display_path(jdk));
    command.arg("--sdk_root=" + display_path(sdk)).arg(what);
    return command;
  };

  emit_log(context, "info", "接受 Android SDK 许可协议…");
  std::string answers;
  // sdkmanager asks about the licences on its standard input, so the answers are prepared here and
  // written through a pipe, one "y" per line.
  for (int i = 0; i < 60; ++i) answers += "y\n";
  const auto licences = run_command(context, sdk_manager_command("--licenses"), platform::ChildStdin::pipe(), answers);
  // Only a failure to run stops here; an unsuccessful exit is passed over, and the platform-tools
  // install that follows gives the verdict.
  if (!licences) return std::unexpected(licences.error());
  const auto tools = run(context, sdk_manager_command("platform-tools"));
  if (!tools) return std::unexpected(tools.error());
  if (!*tools) return std::unexpected("安装 platform-tools 失败");
  if (auto done = set_user_env({{"ANDROID_HOME", display_path(sdk)}}, {sdk / "platform-tools"}); !done) {
    return std::unexpected(done.error());
  }
  return InstallOutcome::installed();
}

InstallResult install_git(TaskContext& context) { return winget_install(context, "Git.Git", {}); }

InstallResult install_vs_build_tools(TaskContext& context) {
  // The text after "--override" is one argument that winget passes to the Visual Studio installer
  // in place of its own defaults. "--wait" keeps that installer running until the work is done,
  // and the VCTools workload brings the C++ compiler.
  return winget_install(
      context, "Microsoft.VisualStudio.2022.BuildTools",
      {"--override", "--wait --passive --add Microsoft.VisualStudio.Workload.VCTools --includeRecommended"});
}

// Keeps the Mac ids known, so asking for one gives "nothing to do" instead of the unknown-item
// error.
InstallResult mac_only(TaskContext&) { return InstallOutcome::nothing_to_do("只在 Mac 上需要"); }

// Every installable component, in install order.
constexpr std::array<SetupComponent, 7> kComponents{{
    {"jdk", "JDK 17", install_jdk},
    {"flutter", "Flutter SDK", install_flutter},
    {"android", "Android SDK", install_android_sdk},
    {"git", "Git", install_git},
    {"vs", "Visual Studio C++ 生成工具", install_vs_build_tools},
    {"xcode", "Xcode", mac_only},
    {"cocoapods", "CocoaPods", mac_only},
}};

}  // namespace

std::span<const SetupComponent> setup_components() { return kComponents; }

// The pointer leads into the constant table, so it stays valid for the whole run and must not be
// freed.
const SetupComponent* find_setup_component(std::string_view id) {
  const auto found = std::ranges::find(kComponents, id, &SetupComponent::id);
  return found != kComponents.end() ? &*found : nullptr;
}

InstallResult setup_install_item(TaskContext& context, const std::string& id) {
  const auto folder = setup_folder();
  if (!folder) return std::unexpected(folder.error());
  if (auto error = platform::create_folders(*folder)) return std::unexpected(error_context("创建临时目录失败", error));
  if (const SetupComponent* component = find_setup_component(id)) return component->install(context);
  return std::unexpected("未知的安装项 " + id);
}

}  // namespace ks
