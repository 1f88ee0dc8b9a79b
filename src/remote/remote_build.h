#pragma once
// The iOS build on the remote Mac, for the `ipa` target of the build worker:
// check the Mac and its tools, stream the project folder to a work folder
// there (the archive tool on the workstation piped into ssh), run Flutter in
// the Mac user's login shell, and fetch the package with scp into the run
// folder. The upload carries every file the app bundles and leaves out what
// select_upload (upload_selection.h) names: caches, the other platforms'
// folders, key material, credentials and signing values; the build log names
// each file left out, but the caches, before the upload.
// Runs on the build worker's thread; every child goes through run_command,
// so its output reaches the build log and cancel_long_task can kill it.
//
// Messages: those of remote_check; "远程 Mac 缺少 …。可以在那台 Mac 上安装
// 「Kestrin网」一键装环境，或手动安装后再试"; "无法启动 tar: …";
// "tar 执行失败: …"; "打包项目文件失败：…"; "上传到远程 Mac 失败";
// "远程 Mac 打包失败，请查看日志"; "已取消"; "创建输出目录失败: …";
// "创建临时目录失败: …"; "没能从远程 Mac 下载产物"; "保存产物失败: …";
// and run_command's.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "process/process_runner.h"
#include "remote/ssh_target.h"

namespace ks {

// Letters, digits, "-" and "_" stay; every other character becomes "_".
std::string sanitize_work_name(std::string_view name);

// The work folder's name for a project folder: its sanitised name ("project"
// when nothing but "_" is left), "_" and six hex digits of a hash of the
// folder's own name. Same-named folders share one work folder.
std::string remote_work_name(const std::filesystem::path& project);

// The first regular file (links followed) in the folder's listing.
std::optional<std::filesystem::path> first_file_in(const std::filesystem::path& folder);

// The remote command that unpacks the uploaded archive into $HOME/<dir>,
// keeping build, .dart_tool and ios/Pods from earlier uploads.
std::string upload_command(std::string_view dir);

// The script that runs `flutter <args>` in the work folder (and, for an
// unsigned build, zips the Xcode archive).
std::string build_script(std::string_view dir, const std::vector<std::string>& args, bool unsigned_build);

// The script run so that it ends with the connection: in the background,
// while the login shell waits for it and a watcher looks every second
// whether the shell's sshd session is still there. When it is gone (the
// workstation cancelled, or ssh gave up on a silent network), the watcher
// stops and kills the script's whole process tree, so no Flutter or Xcode
// process of this build keeps running on the Mac. Its exit code is the
// script's.
std::string ended_with_the_connection(std::string_view script);

// Builds the project in context.cwd on the Mac. `args` are Flutter's build
// arguments ("build", "ipa", …); `unsigned_build` fetches the zipped Xcode
// archive instead of the IPA. The artifact lands in run_folder as
// <base>.ipa or <base>_ios_unsigned.xcarchive.zip. Returns that one path, or
// an empty list when the build was cancelled during the upload.
std::expected<std::vector<std::filesystem::path>, std::string> remote_build_ios(
    const SshTarget& target, TaskContext& context, const std::vector<std::string>& args, bool unsigned_build,
    const std::filesystem::path& run_folder, const std::string& base);

}  // namespace ks
