/*
 * Records what a program sends to its application handle and runs single commands against such a
 * handle. Each emit updates the level counts and, if events are kept, the event list under one
 * mutex, then wakes wait_until, which tests its condition again. The readers take the same mutex
 * and return copies, so a test can examine a result while other threads go on emitting.
 * invoke_command turns the dispatcher's callback into a blocking call through a shared Handoff.
 */
#include "support/recording_app.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <optional>

#include "app/command_list.h"
#include "process/long_task_state.h"
#include "support/waits.h"
#include "util/handoff.h"
#include "util/json.h"

namespace ks::test {
namespace {

// The last events, one a line (a flood of log lines would bury the rest).
std::string described(const std::vector<Event>& events) {
  constexpr std::size_t kShown = 40;
  std::string text = std::to_string(events.size()) + " events";
  if (events.size() > kShown) text += ", the last " + std::to_string(kShown);
  // With 45 events this starts at index 5 and prints 5 to 44. The comparison also keeps the
  // unsigned subtraction from wrapping when there are fewer than 40.
  const std::size_t first = events.size() > kShown ? events.size() - kShown : 0;
  for (std::size_t i = first; i < events.size(); ++i) {
    text += "\n  " + events[i].name + " " + to_compact_json(events[i].payload);
  }
  return text;
}

}  // namespace

void RecordingApp::emit(std::string_view event, const Json& payload) noexcept {
  // Called before the mutex is taken, so the hook may itself call the members that lock it.
  if (on_emit) on_emit(event, payload);
  std::lock_guard lock(mutex_);
  if (payload.is_object()) {
    const auto level = payload.find("level");
    if (level != payload.end() && level->is_string()) ++level_counts_[level->get<std::string>()];
  }
  if (keep_ == Keep::events) events_.push_back({std::string(event), payload});
  changed_.notify_all();
}

void RecordingApp::exit(int code) {
  std::lock_guard lock(mutex_);
  exit_code_ = code;
}

std::vector<Event> RecordingApp::events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

std::vector<std::string> RecordingApp::lines(std::string_view level) const {
  std::vector<std::string> found;
  // Walks a copy, so the mutex is free again before the search begins.
  for (const Event& event : events()) {
    if (event.payload.is_object() && event.payload.value("level", "") == level) {
      found.push_back(event.payload["line"].get<std::string>());
    }
  }
  return found;
}

std::vector<std::string> RecordingApp::texts(std::string_view event) const {
  std::vector<std::string> found;
  for (const Event& sent : events()) {
    if (sent.name == event) found.push_back(sent.payload.get<std::string>());
  }
  return found;
}

std::map<std::string, std::size_t> RecordingApp::level_counts() const {
  std::lock_guard lock(mutex_);
  return level_counts_;
}

std::optional<int> RecordingApp::exit_code() const {
  std::lock_guard lock(mutex_);
  return exit_code_;
}

testing::AssertionResult RecordingApp::wait_until(const std::function<bool(const std::vector<Event>&)>& ready) const {
  std::unique_lock lock(mutex_);
  // The condition runs with the mutex held: it must use the list it is given, since calling
  // events() from it would lock the same mutex twice. With Keep::counts_only that list stays
  // empty.
  if (changed_.wait_for(lock, kWaitLimit, [&] { return ready(events_); })) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "waited " << kWaitLimit.count() << " s; the events seen by then:\n"
                                     << described(events_);
}

Answer invoke_command(App& app, const std::string& name, const Json& args) {
  const CommandDispatcher dispatcher(build_command_table(), app, std::make_shared<LongTaskState>());
  // Shared with the callback, so an answer that comes after the time limit still finds a live
  // object.
  auto reply = std::make_shared<Handoff<Answer>>();
  const bool dispatched = dispatcher.dispatch(name, args, [reply](Answer answer) { reply->give(std::move(answer)); });
  if (!dispatched) {
    ADD_FAILURE() << "no command " << name;
    return {};
  }
  auto answer = reply->take_within(kWaitLimit);
  if (!answer) {
    ADD_FAILURE() << name << " did not answer within " << kWaitLimit.count() << " s";
    return {};
  }
  return std::move(*answer);
}

Answer invoke_command(const std::string& name, const Json& args) {
  // Lives as long as the program: a long task the command starts may still
  // report after the answer.
  static RecordingApp app(RecordingApp::Keep::counts_only);
  return invoke_command(app, name, args);
}

}  // namespace ks::test
