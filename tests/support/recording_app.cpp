#include "support/recording_app.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <optional>

#include "app/command_list.h"
#include "process/long_task_state.h"
#include "util/handoff.h"

namespace ks::test {

void RecordingApp::emit(std::string_view event, const Json& payload) noexcept {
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

void RecordingApp::wait_until(const std::function<bool(const std::vector<Event>&)>& ready) const {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return ready(events_); });
}

Answer invoke_command(App& app, const std::string& name, const Json& args) {
  const CommandDispatcher dispatcher(build_command_table(), app, std::make_shared<LongTaskState>());
  auto reply = std::make_shared<Handoff<Answer>>();
  const bool dispatched = dispatcher.dispatch(name, args, [reply](Answer answer) { reply->give(std::move(answer)); });
  if (!dispatched) {
    ADD_FAILURE() << "no command " << name;
    return {};
  }
  return reply->take();
}

Answer invoke_command(const std::string& name, const Json& args) {
  // Lives as long as the program: a long task the command starts may still
  // report after the answer.
  static RecordingApp app(RecordingApp::Keep::counts_only);
  return invoke_command(app, name, args);
}

}  // namespace ks::test
