#pragma once
// The building part of one run, on the build worker thread: locate Flutter,
// read the pubspec, name the run folder, `flutter clean` / `pub get` when
// asked, then each target in order: its guard, its `flutter build` (the iOS
// build on the remote Mac), the collection of its outputs. Each target's
// course goes out as "build:task" events, the steps as "build:log" lines.
// The cancel flag is checked before `pub get`, at each target's start, after
// its build command and after its collection.
//
// Run errors (the run ends): the messages of find_flutter, read_pubspec,
// run_names, run_command and DartDefinesFile, kDistOutsideMessage,
// "输出目录无效: …" and "flutter pub get 失败，请检查依赖".
#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "builder/build_types.h"
#include "process/process_runner.h"

namespace ks {

// The project's "dist" is a link that leads outside the project, so it is not
// used as the output folder.
inline constexpr std::string_view kDistOutsideMessage =
    "项目中的 dist 是指向项目之外的链接，不能作为输出目录；请删除这个链接，或在「设置」中指定默认输出目录";

// Sends "build:task"; durationMs counts from `start` (0 without one).
void emit_build_task(const TaskContext& context, const std::string& target, std::string_view status,
                     std::optional<std::chrono::steady_clock::time_point> start, const std::string& message);

struct BuildRunResult {
  std::string run_folder;  // named even when it was never created
  bool all_targets_ok = true;
};

// Appends every artifact and every per-target error ("{label}：{reason}") to
// the lists; gives the run folder and whether every target ended well, or
// the run error.
std::expected<BuildRunResult, std::string> run_builds(TaskContext& context, const BuildRequest& request,
                                                      std::vector<Artifact>& artifacts,
                                                      std::vector<std::string>& errors);

}  // namespace ks
