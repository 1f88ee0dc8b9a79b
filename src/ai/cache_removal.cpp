/*
 * Carries out the rm of a repair step, limited to a fixed table of caches. removable_caches
 * filters that table by system; from it come both the names shown to the user and, through
 * resolved_caches, the real folders a target must lie in. remove_caches checks every path word
 * first and only then starts deleting, so one refused word leaves all targets in place. A refusal
 * is returned as an error text, while a failed deletion is logged and turns the result false. A
 * path whose kind or real place cannot be determined is refused.
 */
#include "ai/cache_removal.h"

#include <algorithm>
#include <iterator>

#include "platform/files.h"
#include "platform/folder_identity.h"
#include "platform/folder_listing.h"
#include "platform/host_system.h"
#include "util/error_text.h"
#include "util/files.h"
#include "util/path_name.h"

namespace ks::ai {
namespace {

namespace fs = std::filesystem;

struct RmOptions {
  bool recursive = false;
  bool force = false;
};

// Short options may be combined: -rf and -Rf both set the two flags. Long options match only in
// full, and skipping them before the letter search matters, since the r in --force would otherwise
// switch on recursion.
RmOptions read_options(const std::vector<std::string>& args) {
  RmOptions options;
  for (const std::string& arg : args) {
    if (arg == "--recursive") options.recursive = true;
    if (arg == "--force") options.force = true;
    if (!arg.starts_with('-') || arg.starts_with("--")) continue;
    options.recursive = options.recursive || arg.find_first_of("rR") != std::string::npos;
    options.force = options.force || arg.contains('f');
  }
  return options;
}

// The folder the path's own names are checked from: the deepest of the
// project and the home folder that holds it, else the root.
fs::path trusted_base(const fs::path& path, const StepPlaces& places) {
  fs::path base = path.root_path();
  for (const auto& folder : {places.project.value_or(fs::path()), places.home}) {
    if (folder.empty()) continue;
    // Compares names only, without touching the disk. For the folder /home/u/app, the path
    // /home/u/app/build gives "build" and is inside, while /home/u/other gives "../other" and is
    // not. An empty result means no relative path exists, as with different roots.
    const fs::path below = path.lexically_relative(folder.lexically_normal());
    const bool inside = !below.empty() && *below.begin() != "..";
    if (inside && std::distance(folder.begin(), folder.end()) > std::distance(base.begin(), base.end())) {
      base = folder.lexically_normal();
    }
  }
  return base;
}

// Whether a name on the way from the trusted folder to the path, the path's
// own name included, is a link (a junction too on Windows).
bool passes_through_link(const fs::path& path, const StepPlaces& places) {
  // Links above the base are accepted, so a project reached through one still works. From the base
  // down each prefix is tested in turn: for build/x below the project, first build, then build/x.
  fs::path reached = trusted_base(path, places);
  for (const fs::path& name : path.lexically_relative(reached)) {
    if (name.empty() || name == ".") continue;
    reached /= name;
    const auto kind = platform::entry_kind(reached);
    if (!kind) return true;    // not known to be no link
    if (!*kind) return false;  // the rest is missing: nothing there to remove
    if (**kind == platform::EntryKind::link) return true;
  }
  return false;
}

// The cache below `base` where it resolves, when it is there and no link
// below `base` leads it elsewhere.
std::optional<fs::path> resolved_cache(const fs::path& base, const fs::path& below) {
  const auto real_base = resolved_path(base);
  // Compares where the cache really is with where it would be without links below the base. If
  // build is a link to another disk, the keys differ and the cache is left out; a link in the base
  // itself changes both sides alike.
  const auto real = resolved_path(base / below);
  if (!real_base || !real) return std::nullopt;
  const bool in_place = platform::folder_key(*real) == platform::folder_key(*real_base / below);
  return in_place ? real : std::nullopt;
}

// The project's android folder and the Gradle modules in it (folders, not
// links, holding a build script), below the project.
std::vector<fs::path> gradle_projects(const fs::path& project) {
  const fs::path android = "android";
  std::vector<fs::path> folders{android};
  // When the folder cannot be listed, android alone is returned; unlike the modules, it needs no
  // build script to count.
  const auto entries = platform::list_folder(project / android);
  if (!entries) return folders;
  for (const platform::FolderEntry& entry : *entries) {
    if (entry.kind != platform::EntryKind::folder) continue;
    if (is_existing_file(entry.path / "build.gradle") || is_existing_file(entry.path / "build.gradle.kts")) {
      folders.push_back(android / entry.path.filename());
    }
  }
  return folders;
}

std::string joined(std::string_view folder, std::string_view name) {
  return folder.empty() ? std::string(name) : std::string(folder) + "/" + std::string(name);
}

// Whether something has the path's name (or it cannot be told).
bool is_there(const fs::path& path) {
  const auto kind = platform::entry_kind(path);
  // Unknown counts as present, so that remove_caches still demands that the path lies in a cache.
  return !kind || *kind;
}

// Whether the existing path is a known cache or lies in one, where it resolves.
bool is_in_cache(const fs::path& path, const std::vector<fs::path>& caches) {
  const auto real = resolved_path(path);
  return real &&
         std::ranges::any_of(caches, [&](const fs::path& cache) { return platform::is_within_folder(*real, cache); });
}

// Removes one checked path; false (with a log line) when it could not be.
bool remove_path(TaskContext& context, const fs::path& path, const std::string& word, RmOptions options) {
  // This holds one of three answers: an error, no entry, or the entry's kind. The missing case has
  // to be handled first, because **kind below needs an entry.
  const auto kind = platform::entry_kind(path);
  if (kind && !*kind) {
    // As with rm -f, a missing target is a success under force and a logged failure without it.
    if (!options.force) emit_log(context, "error", "rm 找不到 " + word);
    return options.force;
  }
  if (kind && **kind == platform::EntryKind::folder && !options.recursive) {
    emit_log(context, "error", "rm 不能删除文件夹（需要 -r）：" + word);
    return false;
  }
  // When the kind could not be read, that error is reported and nothing is removed.
  const std::error_code error = kind ? platform::remove_tree(path) : kind.error();
  if (error) emit_log(context, "error", error_context("rm 删除失败 " + word, error));
  return !error;
}

}  // namespace

std::vector<RemovableCache> removable_caches(std::string_view os) {
  std::vector<RemovableCache> caches;
  std::ranges::copy_if(kRemovableCaches, std::back_inserter(caches),
                       [&](const RemovableCache& cache) { return !cache.mac_only || os == "macos"; });
  return caches;
}

std::vector<std::string> removable_cache_names(std::string_view os) {
  std::vector<std::string> names;
  for (const RemovableCache& cache : removable_caches(os)) {
    const std::string path = joined(cache.folder, cache.name);
    switch (cache.base) {
      case CacheBase::project: names.push_back(path); break;
      // One table entry gives two names here, matching gradle_projects, which covers the android
      // folder and its modules.
      case CacheBase::gradle_project:
        names.push_back("android/" + path);
        names.push_back("android/<模块>/" + path);
        break;
      case CacheBase::home: names.push_back("~/" + path); break;
      case CacheBase::flutter_sdk: names.push_back("<Flutter SDK 文件夹>/" + path); break;
    }
  }
  return names;
}

// Looks at the text alone: for a cache named build, the paths build, app/build and app/build/x
// match, but app/builds does not. The cache's folder and base are ignored, so a match does not
// mean that the path may be removed; remove_caches settles that on the disk.
bool names_removable_cache(std::string_view path, std::string_view os) {
  return std::ranges::any_of(removable_caches(os), [&](const RemovableCache& cache) {
    const std::string inner = "/" + std::string(cache.name);
    return path == cache.name || path.ends_with(inner) || path.contains(inner + "/");
  });
}

std::string removable_caches_refusal(std::string_view path) {
  std::string listed;
  for (const std::string& name : removable_cache_names(platform::os_name()))
    listed += (listed.empty() ? "" : "、") + name;
  return "rm 只能删除这些缓存（" + listed + "），不能删除 " + std::string(path);
}

std::vector<fs::path> resolved_caches(const StepPlaces& places, std::string_view os) {
  std::vector<fs::path> caches;
  const auto add = [&](const fs::path& base, const fs::path& below) {
    if (auto cache = resolved_cache(base, below)) caches.push_back(std::move(*cache));
  };
  // Looked up once for the whole loop; without an SDK folder its caches are simply left out.
  const auto sdk = flutter_sdk_folder();
  for (const RemovableCache& cache : removable_caches(os)) {
    const fs::path path = path_from_name(joined(cache.folder, cache.name));
    switch (cache.base) {
      case CacheBase::project:
        if (places.project) add(*places.project, path);
        break;
      case CacheBase::gradle_project:
        if (!places.project) break;
        for (const fs::path& gradle : gradle_projects(*places.project)) add(*places.project, gradle / path);
        break;
      case CacheBase::home: add(places.home, path); break;
      case CacheBase::flutter_sdk:
        if (sdk) add(*sdk, path);
        break;
    }
  }
  return caches;
}

std::expected<bool, std::string> remove_caches(TaskContext& context, const StepCommand& command,
                                               const StepPlaces& places) {
  // Resolved before anything is deleted, so every word is judged against the same list.
  const std::vector<fs::path> caches = resolved_caches(places, platform::os_name());
  std::vector<std::pair<fs::path, std::string>> targets;
  for (const std::string& word : command.args) {
    // Options may stand anywhere among the words and apply to all targets.
    if (word.starts_with('-')) continue;
    auto path = step_path(word, places);
    if (!path) return std::unexpected("rm 不能删除链接或经过链接的路径：" + word);
    while (!path->has_filename() && path->has_relative_path()) *path = path->parent_path();
    // Slashes at the end are gone by now, so build/ is checked as build itself and a link of that
    // name is noticed.
    if (passes_through_link(*path, places)) return std::unexpected("rm 不能删除链接或经过链接的路径：" + word);
    // A missing path passes, as there is nothing to delete; remove_path then decides by the force
    // option whether that is a failure.
    if (is_there(*path) && !is_in_cache(*path, caches)) return std::unexpected(removable_caches_refusal(word));
    targets.emplace_back(std::move(*path), word);
  }
  bool removed = true;
  // In the loop body remove_path stands to the left of &&, so it runs for every target even after
  // an earlier one has failed.
  for (const auto& [path, word] : targets)
    removed = remove_path(context, path, word, read_options(command.args)) && removed;
  return removed;
}

}  // namespace ks::ai
