#pragma once
// An application handle that keeps every event it is sent, for tests that
// look at log lines and final events.
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "command/app.h"

namespace ks::test {

struct Event {
  std::string name;
  Json payload;
};

class RecordingApp final : public App {
 public:
  void emit(std::string_view event, const Json& payload) noexcept override {
    if (on_emit) on_emit(event, payload);
    std::lock_guard lock(mutex_);
    events_.push_back({std::string(event), payload});
    changed_.notify_all();
  }
  void exit(int) override {}

  std::vector<Event> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }

  // The `line`s of the log events at one level, in order.
  std::vector<std::string> lines(std::string_view level) const {
    std::vector<std::string> found;
    for (const Event& event : events()) {
      if (event.payload.is_object() && event.payload.value("level", "") == level) {
        found.push_back(event.payload["line"].get<std::string>());
      }
    }
    return found;
  }

  // Blocks until `ready` holds for the events received so far.
  void wait_until(const std::function<bool(const std::vector<Event>&)>& ready) const {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return ready(events_); });
  }

  // Runs inside emit, before the event is kept (set it before use).
  std::function<void(std::string_view, const Json&)> on_emit;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<Event> events_;
};

}  // namespace ks::test
