/*
 * Runs one iOS build over ssh as a chain of four steps: check the Mac, upload, build, download.
 * remote_build_ios drives them in that order and returns at the first failure. The steps share one
 * path, a work folder relative to the Mac user's home, which the upload fills, the build script
 * enters and scp reads from. The shell texts for the Mac are put together by functions that only
 * return strings, while the steps start the processes and turn their outcomes into messages.
 */
#include "remote/remote_build.h"

#include <cstdio>
#include <thread>

#include "platform/host_system.h"
#include "remote/remote_check.h"
#include "remote/upload_selection.h"
#include "util/ascii.h"
#include "util/error_text.h"
#include "util/files.h"
#include "util/path_name.h"
#include "util/path_text.h"
#include "util/shell_quote.h"
#include "util/utf8.h"

namespace ks {
namespace {

namespace fs = std::filesystem;

// A path ending in a separator has no file name, so "/work/app/" goes through its parent
// "/work/app" and still gives "app".
std::string folder_name(const fs::path& folder) {
  const fs::path own = folder.has_filename() ? folder : folder.parent_path();
  return display_path(own.filename());
}

// The mask keeps the low 24 bits, so the text is exactly six digits and fits the buffer with its
// closing zero.
std::string hex6(std::uint32_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "%06x", value & 0xFFFFFFu);
  return text;
}

// macOS itself is not looked at here, because remote_check already fails when its version is
// empty.
std::string missing_tools(const RemoteCheckResult& check) {
  std::string names;
  const std::pair<const std::string*, const char*> tools[] = {
      {&check.flutter, "Flutter"}, {&check.xcode, "Xcode"}, {&check.cocoapods, "CocoaPods"}};
  for (const auto& [value, name] : tools) {
    if (!value->empty()) continue;
    if (!names.empty()) names += "、";
    names += name;
  }
  return names;
}

// Checks the Mac and logs what it has; a missing tool ends the build.
std::expected<void, std::string> check_mac(const SshTarget& target, TaskContext& context) {
  emit_log(context, "info", "连接远程 Mac " + target.destination + " …");
  const auto check = remote_check(target, context.state.get());
  if (!check) return std::unexpected(check.error());
  emit_log(
      context, "info",
      "macOS " + check->macos + " · " + check->xcode + " · " + check->flutter + " · CocoaPods " + check->cocoapods);
  if (const std::string missing = missing_tools(*check); !missing.empty()) {
    return std::unexpected("远程 Mac 缺少 " + missing +
                           "。可以在那台 Mac 上安装「Kestrin网」一键装环境，或手动安装后再试");
  }
  return {};
}

PreparedCommand project_archive_command(const fs::path& project, const std::vector<std::string>& exclusions) {
  PreparedCommand tar = tool_command(std::string(platform::archive_tool()));
  // Keeps the tar of macOS from adding "._" companion files for extended attributes.
  tar.set_env("COPYFILE_DISABLE", "1");
  tar.arg("-czf").arg("-");
  for (const std::string& excluded : exclusions) tar.arg("--exclude=" + excluded);
  // Changing into the project and packing "." makes the entries relative, so they unpack straight
  // into the work folder.
  tar.arg("-C").arg(display_path(project)).arg(".");
  return tar;
}

// Collects tar's error output while the upload runs, so that a long one
// cannot stall tar. Without a thread the pipe closes and tar fails instead.
std::optional<std::thread> start_error_reader(platform::FileHandle& pipe, std::string& errors) {
  try {
    // The thread writes through a reference to the caller's string, so the caller must join it
    // before reading that string or letting it go.
    return std::thread([&errors, pipe = std::move(pipe)]() mutable {
      char buffer[4096];
      while (const auto read = pipe.read(buffer, sizeof buffer)) {
        if (*read == 0) break;
        errors.append(buffer, *read);
      }
    });
  } catch (const std::system_error&) {
    return std::nullopt;
  }
}

// Streams the project into the work folder: tar's output is ssh's input.
// True when the upload ran to its end; false when it was cancelled.
std::expected<bool, std::string> upload_project(const SshTarget& target, TaskContext& context, const std::string& dir) {
  emit_log(context, "step", "▶ 上传项目到远程 Mac");
  const UploadSelection selection = select_upload(context.cwd);
  for (const LeftOutFile& file : selection.named)
    emit_log(context, "info", "不上传 " + file.path + "（" + file.reason + "）");
  for (const std::string& pubspec : selection.too_deep_pubspecs)
    emit_log(context, "warn", pubspec + " 嵌套层级过深，没有读取其中列出的资源，按不含资源处理");
  auto tar =
      start_tool(project_archive_command(context.cwd, selection.exclusions), platform::ChildStdin::null_device());
  if (!tar) return std::unexpected(error_context("无法启动 tar", tar.error()));
  std::string tar_errors;
  auto error_reader = start_error_reader(tar->stderr_pipe(), tar_errors);
  PreparedCommand ssh = tool_command(target.ssh);
  ssh.args = ssh_options(target, "-p");
  ssh.arg(target.destination).arg(upload_command(dir));
  // tar's output pipe moves into ssh's input here, so the archive is never stored on the
  // workstation.
  const auto uploaded = run_command(context, ssh, platform::ChildStdin::from(std::move(tar->stdout_pipe())));
  // No return may stand between the start of the reader and this join: destroying a thread that
  // was not joined ends the program. After the join tar_errors is complete.
  if (error_reader) error_reader->join();
  const auto waited = tar->wait_for_exit();
  const platform::ExitStatus tar_status = tar->reap();
  if (!uploaded) return std::unexpected(uploaded.error());
  if (!waited) return std::unexpected(error_context("tar 执行失败", waited.error()));
  // Asked before the exit statuses, because a cancelled upload can also leave tar or ssh with a
  // failure that should not be reported as one.
  if (context.cancelled()) return false;
  if (!tar_status.success()) {
    return std::unexpected("打包项目文件失败：" + std::string(utf8::trim(utf8::decode_lossy(tar_errors))));
  }
  if (!*uploaded) return std::unexpected("上传到远程 Mac 失败");
  return true;
}

std::expected<void, std::string> build_on_mac(const SshTarget& target, TaskContext& context, const std::string& dir,
                                              const std::vector<std::string>& args, bool unsigned_build) {
  emit_log(context, "step", "▶ 远程 Mac 上执行 flutter build ipa");
  // Only the build script is wrapped; remote_script_input puts the environment lines in front, so
  // the background job inherits PATH and the mirrors from the shell that starts it.
  const auto built =
      run_command(context, remote_script_command(target), platform::ChildStdin::pipe(),
                  remote_script_input(ended_with_the_connection(build_script(dir, args, unsigned_build))));
  if (!built) return std::unexpected(built.error());
  if (!*built) return std::unexpected(context.cancelled() ? "已取消" : "远程 Mac 打包失败，请查看日志");
  return {};
}

// Moves the file that scp brought into the download folder to the
// artifact's name.
std::expected<fs::path, std::string> keep_download(bool copied, const fs::path& download, const fs::path& artifact) {
  const auto file = copied ? first_file_in(download) : std::nullopt;
  if (!file) return std::unexpected("没能从远程 Mac 下载产物");
  std::error_code error;
  fs::rename(*file, artifact, error);
  if (error) return std::unexpected(error_context("保存产物失败", error));
  return artifact;
}

std::expected<fs::path, std::string> download_artifact(const SshTarget& target, TaskContext& context,
                                                       const std::string& dir, bool unsigned_build,
                                                       const fs::path& run_folder, const std::string& base) {
  emit_log(context, "step", "▶ 下载打包产物");
  std::error_code error;
  // Absolute, so that scp never reads the folder as an option or a host.
  const fs::path folder = fs::absolute(run_folder, error);
  if (!error) fs::create_directories(folder, error);
  if (error) return std::unexpected(error_context("创建输出目录失败", error));
  // The IPA's name is not known here, hence the pattern; build_script deletes older packages
  // first, so it cannot match one of an earlier build.
  const std::string remote_file = unsigned_build ? dir + "/build/ksb_archive.zip" : dir + "/build/ios/ipa/*.ipa";
  const fs::path artifact =
      folder / path_from_name(unsigned_build ? base + "_ios_unsigned.xcarchive.zip" : base + ".ipa");
  const fs::path download = folder / ".ksb_download";
  // Leftovers of an earlier run must go, or first_file_in could pick an old package as this
  // build's result.
  remove_quietly(download);
  if (fs::create_directory(download, error); error) {
    return std::unexpected(error_context("创建临时目录失败", error));
  }
  PreparedCommand scp = tool_command(target.scp);
  scp.args = ssh_options(target, "-P");
  scp.arg(scp_remote_path(target, remote_file)).arg(display_path(download));
  const auto copied = run_command(context, scp, platform::ChildStdin::null_device());
  if (!copied) return std::unexpected(copied.error());  // the download folder stays
  // The file has to be moved out before the download folder is removed with all it holds.
  auto kept = keep_download(*copied, download, artifact);
  remove_quietly(download);
  return kept;
}

}  // namespace

std::string sanitize_work_name(std::string_view name) {
  std::string sanitized;
  std::size_t at = 0;
  while (at < name.size()) {
    const std::size_t start = at;
    // next_code_point moves `at` past the whole character, so a character of several bytes gives a
    // single "_": "my app" becomes "my_app" and "我的app" becomes "__app".
    const char32_t c = utf8::next_code_point(name, at);
    const bool kept = c < 0x80 && (is_ascii_letter(static_cast<char>(c)) || is_ascii_digit(static_cast<char>(c)) ||
                                   c == '-' || c == '_');
    sanitized += kept ? name.substr(start, at - start) : std::string_view("_");
  }
  return sanitized;
}

std::string remote_work_name(const fs::path& project) {
  const std::string name = folder_name(project);
  std::string work = sanitize_work_name(name);
  // Also true for an empty name, so the folder name never starts with a bare "_" run alone.
  if (work.find_first_not_of('_') == std::string::npos) work = "project";
  std::uint32_t hash = 0;
  // Hashes the name before sanitising, so that names which sanitise alike usually still get
  // different folders. The sum wraps at 32 bits, and the cast gives the same value whether char is
  // signed or not. For "app" it runs 97, 3119, 96801, which is 0x17a21, so the folder is
  // "app_017a21".
  for (const char byte : name) hash = hash * 31u + static_cast<unsigned char>(byte);
  return work + "_" + hex6(hash);
}

std::optional<fs::path> first_file_in(const fs::path& folder) {
  std::error_code error;
  fs::directory_iterator entries(folder, error);
  if (error) return std::nullopt;
  for (const fs::directory_entry& entry : entries) {
    std::error_code ignored;
    if (fs::is_regular_file(entry.path(), ignored)) return entry.path();
  }
  return std::nullopt;
}

std::string upload_command(std::string_view dir) {
  // `set -e` matters most for the `cd`: if that failed and the script went on, `find` would empty
  // the folder it started in. ios/Pods is parked in .ksb_keep because `find` deletes the whole ios
  // folder, and it returns after unpacking. `dir` is pasted between quotes without escaping, so it
  // may hold only characters that are plain there, as remote_work_name ensures.
  return "/bin/sh -c 'set -e; D=\"$HOME/" + std::string(dir) +
         "\"; mkdir -p \"$D\"; cd \"$D\"; rm -rf .ksb_keep; mkdir .ksb_keep; if [ -d ios/Pods ]; then mv ios/Pods "
         ".ksb_keep/Pods; fi; find . -mindepth 1 -maxdepth 1 ! -name .ksb_keep ! -name build ! -name .dart_tool "
         "-exec rm -rf {} +; tar -xzf - 2>/dev/null; if [ -d .ksb_keep/Pods ]; then mkdir -p ios; mv .ksb_keep/Pods "
         "ios/Pods; fi; rm -rf .ksb_keep; echo \"已上传到 $D\"'";
}

std::string build_script(std::string_view dir, const std::vector<std::string>& args, bool unsigned_build) {
  // The build folder survives uploads, so old packages are deleted first; otherwise the download
  // could fetch one of them.
  std::string script = "cd \"$HOME/" + std::string(dir) + "\" || exit 1\nrm -rf build/ios/ipa build/ksb_archive.zip\n";
  script += "flutter " + shell_join(args);
  if (unsigned_build) {
    // Joined with `&&`, so a failed Flutter run skips the zip and its exit code becomes the
    // script's.
    script += " && ditto -c -k --sequesterRsrc --keepParent build/ios/archive/Runner.xcarchive build/ksb_archive.zip";
  }
  return script;
}

std::string ended_with_the_connection(std::string_view script) {
  // ksb_stop freezes a process before listing its children, so it cannot start new ones meanwhile,
  // and kills it only after them, while they can still be found by their parent's id. The job
  // reads from /dev/null because the shell is taking this very script from its standard input. The
  // watcher's output goes to /dev/null too, so that it does not hold ssh's output open. The status
  // is saved before the watcher is killed, since that `kill` would overwrite `$?`.
  return "ksb_session=$PPID\n"
         "ksb_stop() { kill -STOP \"$1\" 2>/dev/null; "
         "for ksb_c in $(ps -A -o pid= -o ppid= | awk -v p=\"$1\" '$2 == p { print $1 }'); do ksb_stop \"$ksb_c\"; "
         "done; kill -KILL \"$1\" 2>/dev/null; }\n"
         "(\n" +
         std::string(script) +
         "\n) </dev/null &\n"
         "ksb_job=$!\n"
         "(while kill -0 \"$ksb_session\" 2>/dev/null; do sleep 1; done; ksb_stop \"$ksb_job\") "
         "</dev/null >/dev/null 2>&1 &\n"
         "ksb_watch=$!\n"
         "wait \"$ksb_job\"\n"
         "ksb_status=$?\n"
         "kill \"$ksb_watch\" 2>/dev/null\n"
         "exit \"$ksb_status\"";
}

std::expected<std::vector<fs::path>, std::string> remote_build_ios(const SshTarget& target, TaskContext& context,
                                                                   const std::vector<std::string>& args,
                                                                   bool unsigned_build, const fs::path& run_folder,
                                                                   const std::string& base) {
  if (auto checked = check_mac(target, context); !checked) return std::unexpected(checked.error());
  const std::string dir = "kestrin-builds/" + remote_work_name(context.cwd);
  const auto uploaded = upload_project(target, context, dir);
  if (!uploaded) return std::unexpected(uploaded.error());
  // Cancelling during the upload gives an empty list, whereas cancelling during the build comes
  // back as an error.
  if (!*uploaded) return std::vector<fs::path>{};
  if (auto built = build_on_mac(target, context, dir, args, unsigned_build); !built) {
    return std::unexpected(built.error());
  }
  const auto artifact = download_artifact(target, context, dir, unsigned_build, run_folder, base);
  if (!artifact) return std::unexpected(artifact.error());
  return std::vector<fs::path>{*artifact};
}

}  // namespace ks
