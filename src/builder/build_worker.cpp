/*
 * Carries one build through on a worker thread and reports it by events. start_build refuses bad
 * requests in the caller's thread, then hands the request to run_build_thread, which first undoes
 * what an earlier build left switched. The set `written` links the later steps: switch_endpoints
 * fills it with the files it changed, and restore_endpoints undoes changes in those files alone.
 * The outcome then goes into both the "build:done" payload and the uploaded record.
 */
#include "builder/build_worker.h"

#include <chrono>

#include "account/build_record.h"
#include "builder/build_record.h"
#include "builder/build_run.h"
#include "endpoints/pending_restore.h"
#include "process/long_task.h"
#include "util/path_text.h"

namespace ks {

namespace {

// The switched changes to write back: only those in files the switch wrote,
// so that a change that never happened cannot rewrite another line that
// holds its new address.
std::vector<Change> changes_to_restore(const std::vector<Change>& changes, const std::set<std::string>& written) {
  std::vector<Change> restore;
  for (const Change& change : changes) {
    // With changes in a.dart and b.dart and only a.dart in `written`, the result is the one
    // reversed change for a.dart.
    if (written.contains(change.file)) restore.push_back(reverse_change(change));
  }
  return restore;
}

void restore_endpoints(const TaskContext& context, const BuildRequest& request, const std::set<std::string>& written) {
  if (!request.restoreEndpoints) return;
  const std::vector<Change> restore = changes_to_restore(request.endpointChanges, written);
  // Nothing was written, so the log must not claim that addresses were put back.
  if (restore.empty()) return;
  // A failed restore is only logged; it does not turn a successful build into a failed one.
  if (auto restored = apply_endpoints(request.projectPath, restore); !restored) {
    emit_log(context, "error", "✖ 恢复接口地址失败：" + restored.error());
  } else {
    emit_log(context, "info", "已把接口地址恢复为打包前的值");
  }
}

// Puts back what an unfinished earlier build of the project left switched,
// saying so in the log and in a notice.
void restore_unfinished_switch(const TaskContext& context, const BuildRequest& request) {
  const auto outcome = restore_pending(request.projectPath);
  if (!outcome) return;
  emit_log(context, outcome->complete ? "warn" : "error", (outcome->complete ? "⚠ " : "✖ ") + outcome->message);
  context.app->emit(kPendingRestoreEvent, Json(outcome->message));
}

// Records the switch before it happens when a restore will follow, so that a
// build that never ends leaves the record behind.
bool record_switch(const TaskContext& context, const BuildRequest& request) {
  // False tells run_build_thread that there is no record to drop at the end.
  if (!request.restoreEndpoints || request.endpointChanges.empty()) return false;
  if (auto recorded = record_pending_restore(request.projectPath, request.endpointChanges); !recorded) {
    emit_log(context, "warn", "⚠ " + recorded.error());
  }
  return true;
}

// The steady clock ignores changes to the system time, so a duration cannot come out negative.
// Fractions are cut: 1999.9 ms gives 1999.
std::uint64_t elapsed_ms(std::chrono::steady_clock::time_point start) {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
}

void run_build_thread(TaskContext& context, LongTaskGuard& guard, const BuildRequest& request,
                      const std::string& client_version) {
  const auto start = std::chrono::steady_clock::now();
  std::vector<Artifact> artifacts;
  std::vector<std::string> errors;
  std::set<std::string> written;

  // Must come before this build's own switch, which should start from the addresses the earlier
  // build found.
  restore_unfinished_switch(context, request);
  const bool recorded = record_switch(context, request);
  // A placeholder: both branches below replace it.
  std::expected<BuildRunResult, std::string> run = std::unexpected(std::string());
  if (auto switched = switch_endpoints(context, request.endpointChanges, written); !switched) {
    run = std::unexpected(switched.error());
  } else {
    run = run_builds(context, request, artifacts, errors);
  }
  // Runs after a failed switch, a failed build and a cancelled one alike, since `written` may name
  // changed files in each case.
  restore_endpoints(context, request, written);
  // Dropped only after the restore step, so that a program ended before this point still leaves
  // the record for the next build.
  if (recorded) drop_pending_restore(request.projectPath);

  BuildDone done;
  done.cancelled = context.cancelled();
  if (!run) {
    emit_log(context, "error", "✖ " + run.error());
    errors.push_back(run.error());
  } else {
    done.outputDir = run->run_folder;
    // A run without artifacts is no success, even when every target reports ok.
    done.success = !done.cancelled && !artifacts.empty() && run->all_targets_ok;
  }
  // Copied, not moved: the summary below takes the vector itself.
  done.artifacts = artifacts;
  done.durationMs = elapsed_ms(start);
  const std::string status = done.cancelled ? "cancelled" : done.success ? "success" : "failed";
  const Json record = build_record(
      context, request, RunSummary{status, std::move(artifacts), done.durationMs, std::move(errors), client_version});
  // The record is complete by now, so the upload below needs nothing from the guard, and a slow or
  // failed upload cannot delay or change "build:done".
  guard.finish(write_value(done));

  if (auto uploaded = account::upload_build_record(record); !uploaded) {
    emit_log(context, "warn", "⚠ 构建记录同步失败：" + uploaded.error());
  } else {
    emit_log(context, "info", "已同步构建记录到Kestrin网");
  }
}

}  // namespace

// The fields are given by position, so the order here must follow Change's declaration. File and
// line stay as they are; reversing twice gives the first change again.
Change reverse_change(const Change& change) { return Change{change.file, change.line, change.new_, change.old}; }

std::vector<Change> reverse_changes(const std::vector<Change>& changes) {
  std::vector<Change> reversed;
  reversed.reserve(changes.size());
  for (const Change& change : changes) reversed.push_back(reverse_change(change));
  return reversed;
}

std::expected<void, std::string> switch_endpoints(const TaskContext& context, const std::vector<Change>& changes,
                                                  std::set<std::string>& written) {
  if (changes.empty()) return {};
  emit_log(context, "step", "▶ 切换接口地址");
  const auto lines = apply_endpoints(display_path(context.cwd), changes, written);
  // `written` keeps the files changed before the error, which the caller needs to undo a half-done
  // switch.
  if (!lines) return std::unexpected(lines.error());
  for (const std::string& line : *lines) emit_log(context, "info", line);
  return {};
}

std::expected<void, std::string> start_build(App& app, std::shared_ptr<LongTaskState> state, BuildRequest request,
                                             std::string client_version) {
  if (request.targets.empty()) return std::unexpected(std::string("请至少选择一个打包平台"));
  // An empty folder would make the program's own working folder the project.
  auto cwd = path_from_text(request.projectPath);
  if (!cwd || request.projectPath.empty()) return std::unexpected(std::string(kNoProjectMessage));
  TaskContext context{&app, "build", *cwd, std::move(state)};
  // Sent only if the worker ends without its own "build:done".
  const BuildDone fallback;
  // The closure owns the request and the version, because start_build's own parameters may be gone
  // while the worker still runs.
  return start_long_task(
      std::move(context), write_value(fallback),
      [request = std::move(request), client_version = std::move(client_version)](
          TaskContext& task, LongTaskGuard& guard) { run_build_thread(task, guard, request, client_version); });
}

}  // namespace ks
