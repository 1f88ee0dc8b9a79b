#pragma once
// The run folder and the names of a build's outputs, and the collection of
// one target's fresh outputs from the project's Flutter build folders into
// the run folder. Runs on the build worker thread. Entries of a Windows
// Release folder that are not regular files or folders (links) are left out
// of the package, each with a "warn" log line.
//
// Outputs are taken only from folders reached from the project through
// folders: a link or junction on the way (build, build/windows, the Release
// folder, flutter-apk …) fails the target with linked_outputs_message.
//
// Messages: kUnsafeNameMessage, linked_outputs_message; "未找到 Windows Release 目录",
// "未知的打包类型 " + id, label + " 构建成功，但没有找到产物文件", and those
// of packaging.h.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "process/process_runner.h"

namespace ks {

// A folder outputs are taken from, or one on the way to it, is a link (or a
// junction), named by its path in the project.
inline std::string linked_outputs_message(std::string_view link) {
  return "项目中的 " + std::string(link) + " 是链接，不从这里收集产物；请删除这个链接后重新打包";
}

// A pubspec name, build name or build number that would leave the output
// folder or is no file name on Windows.
inline constexpr std::string_view kUnsafeNameMessage = "项目名、版本号或构建号含有不能用于文件名的字符";

struct RunNames {
  std::filesystem::path run_folder;  // output root / "name_version_number_YYYYmmdd_HHMMSS"
  std::string base_name;             // "name_version_number", the start of every artifact name
};

// The names of one run. Each part must be a plain file name: not empty, not
// "." or "..", without "/", "\", control characters or <>:"|?*.
std::expected<RunNames, std::string> run_names(const std::filesystem::path& output_root, std::string_view pub_name,
                                               std::string_view build_name, std::string_view build_number,
                                               std::string_view time_stamp);

// Regular files below `folder` (links and junctions below it not followed)
// whose extension equals `extension` ignoring ASCII case and whose
// modification time is at or after `since`, sorted by path component by
// component: those written by `until` are the build's, those dated later are
// not (a stale file from an archive or a clock set ahead). Never fails.
struct FoundArtifacts {
  std::vector<std::filesystem::path> fresh;
  std::vector<std::filesystem::path> future_dated;
};
FoundArtifacts find_artifacts(const std::filesystem::path& folder, std::string_view extension,
                              std::filesystem::file_time_type since, std::filesystem::file_time_type until);

// The name of a found APK in the run folder: base name, then "_" and what
// the stem keeps without its leading "app-" and trailing "-release"/"release".
std::string apk_artifact_name(std::string_view base_name, const std::filesystem::path& apk);

// What one target's collection needs.
struct Collection {
  std::string target;
  std::filesystem::path project;
  RunNames names;
  bool win_zip = false;
  std::filesystem::file_time_type since;  // the target's start minus 2 s
  // The build's end plus 2 s: a file modified later is no output of it.
  std::filesystem::file_time_type until = std::filesystem::file_time_type::max();
};

// Copies or packs the target's fresh outputs into the run folder (which
// exists) and gives their paths in order; each package dated after the
// build's end is named in a "warn" line ("⚠ 未收集 …") and left.
std::expected<std::vector<std::filesystem::path>, std::string> collect_target(const TaskContext& context,
                                                                              const Collection& collection);

}  // namespace ks
