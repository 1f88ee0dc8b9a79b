#pragma once
// Putting a target's outputs into the run folder: a ZIP archive or a copy of
// a folder tree, and copies of single files. Runs on the build worker thread;
// nothing here is interrupted by a cancel. Only the build's own regular
// files and folders are packed: a link (on Windows also a junction) or any
// other kind of entry is left out and named to `skipped`, so that nothing
// the build did not make, such as a file a link points to, is shipped.
//
// Messages (context, ": ", the system's or the archive library's text):
// "创建 zip 失败", "遍历目录失败", "读取文件失败", "写入 zip 失败",
// "创建目录失败", "复制失败"; "复制产物失败 " + source path for copy_artifact.
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace ks {

// Told of each entry left out of a package, by its path.
using SkippedEntry = std::function<void(const std::filesystem::path&)>;

// Writes `archive` (replacing it) with `folder`'s tree under `top_folder`:
// the folder itself as "top_folder/", every sub-folder as a folder entry
// (empty ones too), each regular file deflated at the default level. Every
// entry carries the time 1980-01-01 00:00:00 and Unix mode 0644 (files) or
// 0755 (folders), so an archive depends only on names and bytes. A failed
// archive is removed, never left half-written.
std::expected<void, std::string> zip_dir(const std::filesystem::path& folder, const std::filesystem::path& archive,
                                         std::string_view top_folder, const SkippedEntry& skipped);

// Copies `folder`'s tree of regular files and folders to `destination`
// (created with its parents), replacing files already there.
std::expected<void, std::string> copy_dir(const std::filesystem::path& folder, const std::filesystem::path& destination,
                                          const SkippedEntry& skipped);

// Copies one file, replacing `destination`; gives `destination`.
std::expected<std::filesystem::path, std::string> copy_artifact(const std::filesystem::path& source,
                                                                const std::filesystem::path& destination);

}  // namespace ks
