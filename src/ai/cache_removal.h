#pragma once
// rm as a repair step runs it, without any rm program: each path exactly as
// the safety filter checked it, relative to the step's current folder, and
// never through a link. Only the caches of kRemovableCaches go, or what lies
// in them: the open project's own, its Gradle outputs, the tools' caches in
// the user's home folder and the Flutter SDK's, each where it resolves,
// compared as the system tells folders apart; a folder that
// merely has a cache's name is no cache. A path that is a link, or that
// reaches its target through one (a project's `build` or `ios/Pods` linked
// to a folder elsewhere), is refused before anything is removed; inside a
// removed folder a link is removed itself, never followed. Runs on the
// step's worker thread.
//
// Messages (refused: the step ends, nothing removed):
// "rm 不能删除链接或经过链接的路径：" + path, removable_caches_refusal(path);
// logged as failures: "rm 找不到 " + path, "rm 不能删除文件夹（需要 -r）：" + path,
// "rm 删除失败 " + path + ": " + the system's error text.
#include <array>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "ai/command_plan.h"
#include "ai/step_program.h"
#include "process/process_runner.h"

namespace ks::ai {

// Where a removable cache lies.
enum class CacheBase {
  project,         // the open project
  gradle_project,  // the project's android folder and each Gradle module in it (a folder holding
                   // build.gradle or build.gradle.kts)
  home,            // the user's home folder
  flutter_sdk,     // the Flutter SDK in use, a folder laid out as one (is_flutter_sdk_folder)
};

// One cache: `folder`/`name` below its base, "/"-separated. `name` is what a
// step may write it as from `folder` ("cd ios && rm -rf Pods"), the text the
// safety filter matches; the runner removes it only where it resolves.
struct RemovableCache {
  CacheBase base;
  std::string_view folder;
  std::string_view name;
  bool mac_only = false;  // Xcode's and CocoaPods' caches, which only a Mac has
};

// The one table of what rm may remove, read by the safety filter and the
// runner alike.
inline constexpr std::array<RemovableCache, 15> kRemovableCaches = {{
    {CacheBase::project, "", "build"},
    {CacheBase::project, "", ".dart_tool"},
    {CacheBase::gradle_project, "", "build"},
    {CacheBase::project, "ios", "Pods"},
    {CacheBase::project, "ios", "Podfile.lock"},
    {CacheBase::project, "macos", "Pods"},
    {CacheBase::project, "macos", "Podfile.lock"},
    {CacheBase::home, "", ".gradle/caches"},
    {CacheBase::home, "", ".gradle/wrapper"},
    {CacheBase::home, "", ".gradle/daemon"},
    {CacheBase::home, "", ".pub-cache"},
    {CacheBase::home, "", ".android/cache"},
    {CacheBase::home, "Library/Developer/Xcode", "DerivedData", true},
    {CacheBase::home, "", "Library/Caches/CocoaPods", true},
    {CacheBase::flutter_sdk, "", "bin/cache"},
}};

// The table's caches on a system named as platform::os_name() names it
// ("macos" for a Mac).
std::vector<RemovableCache> removable_caches(std::string_view os);

// The caches as a step names them ("build", "android/<模块>/build",
// "~/.pub-cache", "<Flutter SDK 文件夹>/bin/cache"), in table order, on that
// system.
std::vector<std::string> removable_cache_names(std::string_view os);

// Whether a path as written ("./build/app", "~/.gradle/caches") names one of
// the system's caches by its text alone: it is the cache's name, ends with
// "/" and the name, or holds "/" + the name + "/". The runner decides where
// it resolves.
bool names_removable_cache(std::string_view path, std::string_view os);

// The refusal for a path that is no known cache.
std::string removable_caches_refusal(std::string_view path);

// The caches of the table that exist for a step standing in these places on
// that system, each where it resolves.
std::vector<std::filesystem::path> resolved_caches(const StepPlaces& places, std::string_view os);

// Removes the paths of an `rm` sub-command. True when every path is gone (a
// missing one counts with -f), false after a failure; the refusal when a
// path is or passes through a link.
std::expected<bool, std::string> remove_caches(TaskContext& context, const StepCommand& command,
                                               const StepPlaces& places);

}  // namespace ks::ai
