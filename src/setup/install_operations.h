#pragma once
// The pieces the component installers are made of: downloading a file with
// live progress, fetching a short text, unpacking an archive, making
// variables and tool folders permanent for the user (and effective at once
// for the program), and pointing a Flutter child at the download mirrors.
// All run on the setup worker thread, one at a time; each failure is one
// message for the installation log.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "process/process_runner.h"
#include "util/digest.h"

namespace ks {

// A digest a download must have, as lower-case hex.
struct ExpectedDigest {
  DigestKind kind = DigestKind::sha256;
  std::string hex;
};

// The user's temporary folder joined with "kestrin-setup": downloads land
// here and are deleted by their installers once unpacked. Without a
// temporary folder, the message of ks::temporary_folder.
std::expected<std::filesystem::path, std::string> setup_folder();

// Downloads `url` (redirects followed, https only) into `destination`, which
// is deleted first, with "progress" log lines; stops when the task is
// cancelled. With `digest` the file must have that digest.
// Nothing is left behind on failure.
// Messages: "下载失败，请检查网络后重试", "已取消",
// "保存下载文件失败: " + error, "下载的文件校验失败，请重试".
std::expected<void, std::string> download_file(TaskContext& context, const std::string& url,
                                               const std::filesystem::path& destination,
                                               const std::optional<ExpectedDigest>& digest = std::nullopt);

// The body of a short download (an index, a folder listing).
// Message: "访问 " + url + " 失败: " + the reason.
std::expected<std::string, std::string> fetch_text(const std::string& url);

// Unpacks the archive with the archive tool into `destination` (created with
// its parents). The archive must hold one folder at its top level, whose name
// matches `top_folder` (a whole-name pattern), and nothing else; only that
// folder is moved into the destination, and never over an existing entry.
// Every entry and every link, followed through the links unpacked with it,
// must stay inside that folder. The archive is unpacked into a staging folder
// first, so a failure or a cancel leaves nothing half-unpacked in the
// destination. Returns the folder's path in the destination.
// Messages: "创建目录失败: " + error, "压缩包中有不安全的路径: " + entry,
// "解压失败", "解压失败: " + error, the runner's start failure.
std::expected<std::filesystem::path, std::string> extract_archive(TaskContext& context,
                                                                  const std::filesystem::path& archive,
                                                                  const std::filesystem::path& destination,
                                                                  std::string_view top_folder);

using EnvVariables = std::vector<std::pair<std::string, std::string>>;

// Sets each variable (unless its value holds "$(") and puts the folders in
// front of PATH in the program's own environment, so that the children it
// starts from now on and refresh_tool_path see them.
void set_own_env(const EnvVariables& variables, const std::vector<std::filesystem::path>& folders);

// set_own_env, then makes the same permanent in the user's environment:
// each variable written, each folder put at the front of the user's Path
// unless it is there already (in any letter case), in the user's environment
// of the platform layer. The program's
// environment stays changed when the second part fails.
// Message: "写入环境变量失败: " + the system's error text.
std::expected<void, std::string> set_user_env(const EnvVariables& variables,
                                              const std::vector<std::filesystem::path>& folders);

// Sets PUB_HOSTED_URL and FLUTTER_STORAGE_BASE_URL to the built-in mirrors
// for this child, over any inherited values.
void apply_mirror_env(PreparedCommand& command);

}  // namespace ks
