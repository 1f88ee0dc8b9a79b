#pragma once
// Unpacking a downloaded archive into the folder it installs into, with the
// archive tool, so that nothing it holds lands outside its own folder.
// Runs on the setup worker thread; the archive tool runs through
// run_command, so a cancel stops it.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "process/process_runner.h"

namespace ks {

// Unpacks the archive with the archive tool into `destination` (created with
// its parents). The archive must hold one folder at its top level, whose name
// matches `top_folder` (a whole-name pattern), and nothing else; only that
// folder is put into the destination, in place of an entry of the same name
// there (replace_folder), and the user's other entries are never touched.
// Every entry and every link, followed through the links unpacked with it,
// must stay inside that folder. The archive is unpacked into a staging folder
// first, so a failure or a cancel leaves nothing half-unpacked in the
// destination and the old folder in place. Returns the folder's path in the
// destination.
// Messages: "创建目录失败: " + error, "压缩包中有不安全的路径: " + entry,
// "解压失败", "解压失败: " + error, the runner's start failure.
std::expected<std::filesystem::path, std::string> extract_archive(TaskContext& context,
                                                                  const std::filesystem::path& archive,
                                                                  const std::filesystem::path& destination,
                                                                  std::string_view top_folder);

}  // namespace ks
