/*
 * Names a run's folder and outputs and brings one target's outputs into that folder.
 * collect_target picks the way: a Windows Release folder is zipped or copied whole, while APKs and
 * bundles are searched for by extension and modification time, then copied one by one under new
 * names. Both ways find their source through outputs_folder, which refuses links. Errors travel
 * back as text, and an empty result is turned into an error at the end.
 */
#include "builder/collect.h"

#include <algorithm>
#include <functional>
#include <optional>

#include "builder/build_args.h"
#include "builder/packaging.h"
#include "platform/folder_listing.h"
#include "util/ascii.h"
#include "util/path_name.h"
#include "util/path_text.h"
#include "util/relative_path.h"

namespace ks {

namespace fs = std::filesystem;

namespace {

// Bytes from 0x80 up pass, so names in UTF-8 are allowed. The cast to unsigned keeps such bytes
// from counting as negative and so as control characters. "1.2.0" passes; "a/b" and ".." do not.
bool is_plain_file_name(std::string_view part) {
  if (part.empty() || part == "." || part == "..") return false;
  return std::ranges::none_of(part, [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f || std::string_view("/\\<>:\"|?*").find(c) != std::string_view::npos;
  });
}

bool has_extension(const fs::path& file, std::string_view extension) {
  const std::string found = file.extension().string();
  // The found extension includes its dot: ".APK" has 4 characters, "apk" 3. This check also rules
  // out an empty `found`, on which substr(1) would throw.
  if (found.size() != extension.size() + 1) return false;
  return ascii_lower(std::string_view(found).substr(1)) == ascii_lower(extension);
}

// The prefix must not be empty, or the loop would never end. The result points into the caller's
// text and lives no longer than it.
std::string_view strip_prefix_repeatedly(std::string_view text, std::string_view prefix) {
  while (text.starts_with(prefix)) text.remove_prefix(prefix.size());
  return text;
}

std::string_view strip_suffix_repeatedly(std::string_view text, std::string_view suffix) {
  while (text.ends_with(suffix)) text.remove_suffix(suffix.size());
  return text;
}

// The folder outputs are taken from, `relative` ("build/app/outputs/bundle")
// below the project, reached from the project through folders only: a link
// or a junction on the way could lead anywhere, so that the package would
// hold files the build never made (a key, another project's APK); it is
// refused with linked_outputs_message. Nothing when a part is missing, is no
// folder or cannot be examined.
std::expected<std::optional<fs::path>, std::string> outputs_folder(const fs::path& project, std::string_view relative) {
  fs::path reached = project;
  for (const fs::path& name : path_from_name(relative)) {
    reached /= name;
    const auto kind = platform::entry_kind(reached);
    // Nothing instead of an error lets windows_release_folder go on to its next candidate and
    // gives fresh_outputs an empty list.
    if (!kind || !*kind) return std::nullopt;
    if (**kind == platform::EntryKind::link) return std::unexpected(linked_outputs_message(to_slash(project, reached)));
    if (**kind != platform::EntryKind::folder) return std::nullopt;
  }
  return reached;
}

// The first Release folder of a Windows build, newest layout first.
std::expected<fs::path, std::string> windows_release_folder(const fs::path& project) {
  for (const char* candidate :
       {"build/windows/x64/runner/Release", "build/windows/arm64/runner/Release", "build/windows/runner/Release"}) {
    auto folder = outputs_folder(project, candidate);
    // A link ends the search at once; older layouts are not tried in its place.
    if (!folder) return std::unexpected(folder.error());
    if (*folder) return std::move(**folder);
  }
  return std::unexpected(std::string("未找到 Windows Release 目录"));
}

// The fresh files with the extension in the outputs folder `relative`; a
// file dated after the build's end is named in the log and left where it is.
std::expected<std::vector<fs::path>, std::string> fresh_outputs(const TaskContext& context, const Collection& c,
                                                                std::string_view relative, std::string_view extension) {
  const auto folder = outputs_folder(c.project, relative);
  if (!folder) return std::unexpected(folder.error());
  if (!*folder) return std::vector<fs::path>{};
  FoundArtifacts found = find_artifacts(**folder, extension, c.since, c.until);
  for (const fs::path& file : found.future_dated) {
    emit_log(context, "warn",
             "⚠ 未收集 " + to_slash(c.project, file) + "：文件的修改时间晚于本次打包结束的时间，不是这次打包生成的");
  }
  return std::move(found.fresh);
}

// find_artifacts' walk below one folder, entries of every kind but files
// and folders passed over.
void find_below(const fs::path& folder, std::string_view extension, fs::file_time_type since, fs::file_time_type until,
                FoundArtifacts& found) {
  const auto entries = platform::list_folder(folder);
  // A folder that cannot be listed adds nothing and the search goes on, which is how
  // find_artifacts keeps from failing.
  if (!entries) return;
  for (const platform::FolderEntry& entry : *entries) {
    if (entry.kind == platform::EntryKind::folder) {
      find_below(entry.path, extension, since, until, found);
    } else if (entry.kind == platform::EntryKind::file && has_extension(entry.path, extension)) {
      std::error_code ec;
      const auto modified = fs::last_write_time(entry.path, ec);
      // Both limits are inclusive. For a target that ran from 10:00:00 to 10:05:00, `since` is
      // 09:59:58 and `until` 10:05:02: a file of 09:59:57 is passed over as an earlier build's,
      // one of 10:05:02 is fresh, one of 10:05:03 is future-dated.
      if (ec || modified < since) continue;
      (modified <= until ? found.fresh : found.future_dated).push_back(entry.path);
    }
  }
}

using Paths = std::vector<fs::path>;

std::expected<Paths, std::string> collect_windows(const TaskContext& context, const Collection& c) {
  const auto release = windows_release_folder(c.project);
  if (!release) return std::unexpected(release.error());
  const SkippedEntry log_skipped = [&](const fs::path& entry) {
    emit_log(context, "warn", "⚠ 未打包 " + to_slash(*release, entry) + "：不是构建生成的普通文件或文件夹（如链接）");
  };
  if (c.win_zip) {
    emit_log(context, "info", "正在压缩 Windows 产物…");
    const fs::path archive = c.names.run_folder / path_from_name(c.names.base_name + "_windows.zip");
    // The base name is also the top folder inside the archive, so "shop_1.2.0_45_windows.zip"
    // unpacks into the single folder "shop_1.2.0_45".
    auto zipped = zip_dir(*release, archive, c.names.base_name, log_skipped);
    if (!zipped) return std::unexpected(zipped.error());
    return Paths{archive};
  }
  const fs::path copy = c.names.run_folder / path_from_name(c.names.base_name + "_windows");
  if (auto copied = copy_dir(*release, copy, log_skipped); !copied) return std::unexpected(copied.error());
  return Paths{copy};
}

// A copy that fails part-way (a full disk) is removed: a partial package
// in the run folder would pass for a whole one. The run folder is this run's,
// so nothing there is older than the attempt.
std::expected<Paths, std::string> copy_all(const Paths& found,
                                           const std::function<fs::path(const fs::path&)>& name_of) {
  Paths copied;
  for (const fs::path& file : found) {
    const fs::path destination = name_of(file);
    auto copy = copy_artifact(file, destination);
    if (!copy) {
      // An error while removing is dropped, so that the caller hears why the copy failed.
      std::error_code ignored;
      fs::remove(destination, ignored);
      return std::unexpected(copy.error());
    }
    copied.push_back(std::move(*copy));
  }
  return copied;
}

std::expected<Paths, std::string> collect_files(const TaskContext& context, const Collection& c) {
  const RunNames& names = c.names;
  if (c.target == "apk") {
    const auto found = fresh_outputs(context, c, "build/app/outputs/flutter-apk", "apk");
    if (!found) return found;
    return copy_all(*found, [&](const fs::path& apk) {
      return names.run_folder / path_from_name(apk_artifact_name(names.base_name, apk));
    });
  }
  // Everything but "apk" gets here; collect_target lets in only "apk" and "aab".
  const auto found = fresh_outputs(context, c, "build/app/outputs/bundle", "aab");
  if (!found) return found;
  return copy_all(*found, [&](const fs::path& aab) {
    // A lone bundle gets the short name. With several, each keeps its stem to tell them apart:
    // app-free-release.aab becomes "shop_1.2.0_45_app-free-release.aab".
    if (found->size() == 1) return names.run_folder / path_from_name(names.base_name + ".aab");
    fs::path name = path_from_name(names.base_name + "_");
    // += joins without a separator, where / would start a new path component.
    name += aab.stem();
    name += ".aab";
    return names.run_folder / name;
  });
}

}  // namespace

std::expected<RunNames, std::string> run_names(const fs::path& output_root, std::string_view pub_name,
                                               std::string_view build_name, std::string_view build_number,
                                               std::string_view time_stamp) {
  // Each part is checked before joining, since a separator inside one would move the run folder
  // elsewhere. The time stamp is not checked; the caller must pass one fit for a file name.
  if (!is_plain_file_name(pub_name) || !is_plain_file_name(build_name) || !is_plain_file_name(build_number)) {
    return std::unexpected(std::string(kUnsafeNameMessage));
  }
  // "shop", "1.2.0" and "45" give "shop_1.2.0_45"; the run folder adds "_" and the time stamp, so
  // that builds of the same version at different times stay apart.
  std::string base_name = std::string(pub_name) + "_" + std::string(build_name) + "_" + std::string(build_number);
  fs::path run_folder = output_root / path_from_name(base_name + "_" + std::string(time_stamp));
  return RunNames{std::move(run_folder), std::move(base_name)};
}

FoundArtifacts find_artifacts(const fs::path& folder, std::string_view extension, fs::file_time_type since,
                              fs::file_time_type until) {
  FoundArtifacts found;
  find_below(folder, extension, since, until, found);
  const auto by_path = [](const fs::path& a, const fs::path& b) { return a.compare(b) < 0; };
  // Sorting makes the order of artifacts and log lines independent of the order in which the
  // system lists folders.
  std::ranges::sort(found.fresh, by_path);
  std::ranges::sort(found.future_dated, by_path);
  return found;
}

// "app-arm64-v8a-release" loses "app-", then "-release", and gives base name + "_arm64-v8a.apk".
// "app-release" becomes "release" after the first step, which only the third step removes; nothing
// is left, so the name is base name + ".apk".
std::string apk_artifact_name(std::string_view base_name, const fs::path& apk) {
  // Must outlive `rest`, which only points into it.
  const std::string stem = apk.stem().string();
  std::string_view rest = strip_prefix_repeatedly(stem, "app-");
  rest = strip_suffix_repeatedly(rest, "-release");
  rest = strip_suffix_repeatedly(rest, "release");
  if (rest.empty()) return std::string(base_name) + ".apk";
  return std::string(base_name) + "_" + std::string(rest) + ".apk";
}

std::expected<std::vector<fs::path>, std::string> collect_target(const TaskContext& context,
                                                                 const Collection& collection) {
  std::expected<Paths, std::string> collected;
  if (collection.target == "windows") {
    collected = collect_windows(context, collection);
  } else if (collection.target == "apk" || collection.target == "aab") {
    collected = collect_files(context, collection);
  } else {
    return std::unexpected("未知的打包类型 " + collection.target);
  }
  // Only "apk" and "aab" can get here with an empty list, as collect_windows gives one path or an
  // error.
  if (collected && collected->empty()) {
    return std::unexpected(target_label(collection.target) + " 构建成功，但没有找到产物文件");
  }
  return collected;
}

}  // namespace ks
