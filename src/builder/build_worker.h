#pragma once
// One build from request to record: start_build checks the request, takes
// the long-task guard and runs the worker on a thread of its own. The worker
// switches the server addresses, runs the builds, restores the addresses it
// switched, assembles the build record, sends "build:done", frees the guard
// and only then uploads the record.
//
// Messages of start_build: "请至少选择一个打包平台", kNoProjectMessage (an
// empty project folder or one holding NUL) and the guard's kBusyMessage
// (process/long_task.h). Everything else arrives as events.
#include <expected>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "builder/build_types.h"
#include "process/process_runner.h"

namespace ks {

inline constexpr const char* kNoProjectMessage = "请先选择一个 Flutter 项目";

std::expected<void, std::string> start_build(App& app, std::shared_ptr<LongTaskState> state, BuildRequest request,
                                             std::string client_version);

// The same change with `old` and `new` exchanged; a list element by element.
Change reverse_change(const Change& change);
std::vector<Change> reverse_changes(const std::vector<Change>& changes);

// Writes the new addresses before the builds, logging "▶ 切换接口地址" and one
// line per change; nothing at all for an empty list. Adds to `written` the
// files it changed (also when it fails half-way). Error: apply_endpoints'.
std::expected<void, std::string> switch_endpoints(const TaskContext& context, const std::vector<Change>& changes,
                                                  std::set<std::string>& written);

}  // namespace ks
