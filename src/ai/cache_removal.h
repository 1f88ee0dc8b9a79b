#pragma once
// rm as a repair step runs it, without any rm program: each path exactly as
// the safety filter checked it, relative to the step's current folder, and
// never through a link. Only the known caches go, or what lies in them: the
// open project's own (kProjectCaches), the tools' caches in the user's home
// folder (kHomeCaches) and the Flutter SDK's (kFlutterSdkCache), each where
// it resolves, compared as the system tells folders apart; a folder that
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

// The caches rm may remove, "/"-separated below their base folder: the open
// project, the user's home folder, the Flutter SDK in use.
inline constexpr std::array<std::string_view, 4> kProjectCaches = {"build", ".dart_tool", "ios/Pods", "macos/Pods"};
inline constexpr std::array<std::string_view, 5> kHomeCaches = {".gradle/caches", ".gradle/wrapper", ".gradle/daemon",
                                                                ".pub-cache", ".android/cache"};
inline constexpr std::string_view kFlutterSdkCache = "bin/cache";

// The caches as a step names them ("build", "~/.pub-cache"), in table order.
std::vector<std::string> removable_cache_names();

// The refusal for a path that is no known cache.
std::string removable_caches_refusal(std::string_view path);

// Removes the paths of an `rm` sub-command. True when every path is gone (a
// missing one counts with -f), false after a failure; the refusal when a
// path is or passes through a link.
std::expected<bool, std::string> remove_caches(TaskContext& context, const StepCommand& command,
                                               const StepPlaces& places);

}  // namespace ks::ai
