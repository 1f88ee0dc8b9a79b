#pragma once
// One value handed from the thread that makes it to a thread that waits for
// it (a command's answer, a worker's result). A mutex and a condition variable
// rather than std::promise: MinGW's promise sets its value through
// std::call_once, which was seen spinning for good under Wine on a loaded
// machine.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <utility>

namespace ks {

template <typename T>
class Handoff {
 public:
  // Any thread, once.
  void give(T value) {
    {
      const std::lock_guard lock(mutex_);
      value_ = std::move(value);
    }
    given_.notify_all();
  }

  // Waits until the value was given, then takes it.
  T take() {
    std::unique_lock lock(mutex_);
    given_.wait(lock, [this] { return value_.has_value(); });
    return std::move(*value_);
  }

  // Waits at most `limit`: the value once given, else nothing.
  std::optional<T> take_within(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    if (!given_.wait_for(lock, limit, [this] { return value_.has_value(); })) return std::nullopt;
    return std::move(value_);
  }

 private:
  std::mutex mutex_;
  std::condition_variable given_;
  std::optional<T> value_;
};

}  // namespace ks
