#include "builder/build_run.h"

#include <filesystem>

#include "builder/build_args.h"
#include "builder/collect.h"
#include "builder/dart_defines_file.h"
#include "platform/files.h"
#include "platform/local_time.h"
#include "process/flutter_locator.h"
#include "process/flutter_version.h"
#include "process/tool_command.h"
#include "project/project_model.h"
#include "remote/remote_build.h"
#include "remote/ssh_target.h"
#include "settings/settings.h"
#include "util/error_text.h"
#include "util/files.h"
#include "util/path_text.h"
#include "util/utf8.h"

namespace ks {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Files written up to this long before a target's start, or after its
// build's end, still count as its outputs (file system clocks and time
// stamps are coarse).
constexpr auto kFreshnessMargin = std::chrono::seconds(2);

std::uint64_t elapsed_ms(Clock::time_point start) {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// What the run settles once, before the first target.
struct RunPlan {
  fs::path flutter;
  std::string build_name;
  std::string build_number;
  RunNames names;
};

// The chosen output folder, else the project's "dist", which must stay inside
// the project: a "dist" link leading elsewhere would put the packages there.
std::expected<fs::path, std::string> output_root_of(const fs::path& project, const BuildRequest& request) {
  const std::string_view output_dir = utf8::trim(request.outputDir);
  if (!output_dir.empty()) {
    auto chosen = path_from_text(output_dir);
    if (!chosen) return std::unexpected(error_context("输出目录无效", chosen.error()));
    return std::move(*chosen);
  }
  const fs::path dist = project / "dist";
  if (const auto inside = check_inside_folder(project, dist); !inside) {
    if (inside.error() == outside_folder_error()) return std::unexpected(std::string(kDistOutsideMessage));
    return std::unexpected(error_context("输出目录无效", inside.error()));
  }
  return dist;
}

std::expected<RunPlan, std::string> plan_run(const TaskContext& context, const BuildRequest& request) {
  auto flutter = find_flutter();
  if (!flutter) return std::unexpected(flutter.error());
  const auto pubspec = read_pubspec(context.cwd);
  if (!pubspec) return std::unexpected(pubspec.error());
  RunPlan plan;
  plan.flutter = std::move(*flutter);
  const std::string_view name = utf8::trim(request.buildName);
  const std::string_view number = utf8::trim(request.buildNumber);
  plan.build_name = name.empty() ? pubspec->versionName : std::string(name);
  plan.build_number = number.empty() ? pubspec->buildNumber : std::string(number);
  auto output_root = output_root_of(context.cwd, request);
  if (!output_root) return std::unexpected(output_root.error());
  auto names = run_names(*output_root, pubspec->name, plan.build_name, plan.build_number,
                         platform::format_local_time("%Y%m%d_%H%M%S"));
  if (!names) return std::unexpected(names.error());
  plan.names = std::move(*names);
  return plan;
}

// Runs Flutter with `args` in the project; true when it exited with 0.
std::expected<bool, std::string> run_flutter(TaskContext& context, const fs::path& flutter,
                                             const std::vector<std::string>& args) {
  PreparedCommand command = tool_command(display_path(flutter));
  for (const std::string& arg : args) command.arg(arg);
  return run_command(context, command, platform::ChildStdin::null_device());
}

// The one place the iOS target is built: on the remote Mac of the settings,
// which downloads its outputs into the run folder under the base name.
std::expected<std::vector<fs::path>, std::string> build_ios_remotely(TaskContext& context, const BuildRequest& request,
                                                                     const std::vector<std::string>& args,
                                                                     const RunNames& names) {
  const auto target = ssh_target(load_settings().remote);
  if (!target) return std::unexpected(target.error());
  return remote_build_ios(*target, context, args, request.iosNoCodesign, names.run_folder, names.base_name);
}

// One target's fate, as the loop reports it.
class TargetRun {
 public:
  TargetRun(TaskContext& context, const BuildRequest& request, const RunPlan& plan, std::vector<Artifact>& artifacts,
            std::vector<std::string>& errors)
      : context_(context), request_(request), plan_(plan), artifacts_(artifacts), errors_(errors) {}

  // False when the target failed or was refused; a run error ends the run.
  std::expected<bool, std::string> run(const std::string& target) {
    if (context_.cancelled()) {
      emit_build_task(context_, target, "skipped", std::nullopt, "已取消");
      return true;
    }
    const std::string label = target_label(target);
    if (auto reason = target_guard(target)) {
      emit_build_task(context_, target, "skipped", std::nullopt, *reason);
      emit_log(context_, "warn", "⚠ 跳过 " + target + ": " + *reason);
      errors_.push_back(label + "：" + *reason);
      return false;
    }
    const Clock::time_point start = Clock::now();
    const fs::file_time_type since = fs::file_time_type::clock::now() - kFreshnessMargin;
    emit_build_task(context_, target, "running", std::nullopt, "");
    emit_log(context_, "step", "▶ 开始打包 " + label);
    std::expected<std::vector<fs::path>, std::string> collected;
    if (target == "ipa") {
      const auto args = build_args(target, request_, plan_.build_name, plan_.build_number);
      collected = build_ios_remotely(context_, request_, args, plan_.names);
    } else {
      const auto built = build_here(target);
      if (!built) return std::unexpected(built.error());
      if (!*built && !context_.cancelled()) {
        emit_build_task(context_, target, "failed", start, "flutter build 失败，请查看日志");
        emit_log(context_, "error", "✖ " + label + " 打包失败");
        errors_.push_back(label + "：flutter build 失败");
        return false;
      }
      collected = collect_into_run_folder(target, since);
    }
    if (context_.cancelled()) {
      emit_build_task(context_, target, "skipped", start, "已取消");
      return true;
    }
    if (!collected) {
      emit_build_task(context_, target, "failed", start, collected.error());
      emit_log(context_, "error", "✖ " + collected.error());
      errors_.push_back(label + "：" + collected.error());
      return false;
    }
    report_artifacts(target, *collected);
    emit_build_task(context_, target, "success", start, "");
    emit_log(context_, "ok", "✔ " + label + " 打包完成，用时 " + std::to_string(elapsed_ms(start) / 1000) + "s");
    return true;
  }

 private:
  // `flutter build` of a target built here. The dart-defines reach a Flutter
  // that reads them from a file through one only the user can read, removed
  // once the build has ended; an older one gets them on its command line.
  // The log shows them masked either way.
  std::expected<bool, std::string> build_here(const std::string& target) {
    PreparedCommand command = tool_command(display_path(plan_.flutter));
    command.show_command_line = false;
    std::optional<DartDefinesFile> defines_file;
    if (defines_through_file()) {
      auto written = DartDefinesFile::write(dart_defines_json(request_.dartDefines));
      if (!written) return std::unexpected(written.error());
      defines_file.emplace(std::move(*written));
      command.args = build_args_with_defines_file(target, request_, plan_.build_name, plan_.build_number,
                                                  display_path(defines_file->path()));
    } else {
      command.args = build_args(target, request_, plan_.build_name, plan_.build_number);
    }
    std::string shown = "$ " + display_path(plan_.flutter.filename());
    for (const std::string& arg : shown_build_args(target, request_, plan_.build_name, plan_.build_number)) {
      shown += " " + arg;
    }
    emit_log(context_, "cmd", shown);
    return run_command(context_, command, platform::ChildStdin::null_device());
  }

  // Whether the run's dart-defines go through a file: there are some, and
  // this Flutter reads them from one. Asked once per run.
  bool defines_through_file() {
    if (!defines_through_file_) {
      defines_through_file_ = !dart_defines(request_.dartDefines).empty() &&
                              reads_dart_define_file(flutter_versions(plan_.flutter, context_.state.get()).flutter);
    }
    return *defines_through_file_;
  }

  std::expected<std::vector<fs::path>, std::string> collect_into_run_folder(const std::string& target,
                                                                            fs::file_time_type since) {
    if (auto ec = platform::create_folders(plan_.names.run_folder)) {
      return std::unexpected(error_context("创建输出目录失败", ec));
    }
    if (context_.cancelled()) return std::vector<fs::path>{};
    const fs::file_time_type until = fs::file_time_type::clock::now() + kFreshnessMargin;
    return collect_target(context_, Collection{target, context_.cwd, plan_.names, request_.winZip, since, until});
  }

  void report_artifacts(const std::string& target, const std::vector<fs::path>& paths) {
    for (const fs::path& path : paths) {
      std::error_code ec;
      std::uint64_t size = 0;
      if (fs::is_regular_file(path, ec)) {
        const auto length = fs::file_size(path, ec);
        if (!ec) size = length;
      }
      const std::string text = display_path(path);
      emit_log(context_, "ok", "→ " + text);
      artifacts_.push_back(Artifact{target, text, size});
    }
  }

  TaskContext& context_;
  const BuildRequest& request_;
  const RunPlan& plan_;
  std::vector<Artifact>& artifacts_;
  std::vector<std::string>& errors_;
  std::optional<bool> defines_through_file_;
};

// `flutter clean` and `flutter pub get` as asked; a run error when one cannot run.
std::expected<void, std::string> prepare_project(TaskContext& context, const BuildRequest& request,
                                                 const fs::path& flutter) {
  if (request.clean) {
    if (auto ran = run_flutter(context, flutter, {"clean"}); !ran) return std::unexpected(ran.error());
  }
  if (request.pubGet && !context.cancelled()) {
    const auto ran = run_flutter(context, flutter, {"pub", "get"});
    if (!ran) return std::unexpected(ran.error());
    if (!*ran && !context.cancelled()) return std::unexpected(std::string("flutter pub get 失败，请检查依赖"));
  }
  return {};
}

}  // namespace

void emit_build_task(const TaskContext& context, const std::string& target, std::string_view status,
                     std::optional<Clock::time_point> start, const std::string& message) {
  const BuildTask task{target, std::string(status), start ? elapsed_ms(*start) : 0, message};
  context.app->emit("build:task", write_value(task));
}

std::expected<BuildRunResult, std::string> run_builds(TaskContext& context, const BuildRequest& request,
                                                      std::vector<Artifact>& artifacts,
                                                      std::vector<std::string>& errors) {
  remove_dart_defines_leftovers();
  const auto plan = plan_run(context, request);
  if (!plan) return std::unexpected(plan.error());
  for (const std::string& target : request.targets) emit_build_task(context, target, "pending", std::nullopt, "");
  // A run error ends every announced target that has not ended: the one
  // building as failed, those after it as never started.
  const auto end_run = [&](std::size_t first_unstarted, const std::string& error) {
    for (std::size_t i = first_unstarted; i < request.targets.size(); ++i) {
      emit_build_task(context, request.targets[i], "skipped", std::nullopt, "未开始：" + error);
    }
    return std::unexpected(error);
  };
  emit_log(context, "info", "Flutter: " + display_path(plan->flutter));
  emit_log(context, "info",
           "项目: " + display_path(context.cwd) + "  版本: " + plan->build_name + "+" + plan->build_number);
  if (auto prepared = prepare_project(context, request, plan->flutter); !prepared) {
    return end_run(0, prepared.error());
  }

  BuildRunResult result{display_path(plan->names.run_folder), true};
  TargetRun target_run(context, request, *plan, artifacts, errors);
  for (std::size_t i = 0; i < request.targets.size(); ++i) {
    const auto ok = target_run.run(request.targets[i]);
    if (!ok) {
      emit_build_task(context, request.targets[i], "failed", std::nullopt, ok.error());
      return end_run(i + 1, ok.error());
    }
    if (!*ok) result.all_targets_ok = false;
  }
  return result;
}

}  // namespace ks
