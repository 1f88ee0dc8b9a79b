// Letting several threads start one piece of work together.
#pragma once

#include <condition_variable>
#include <mutex>

namespace ks::test {

// Threads wait at the gate until it opens, then all go at once. A mutex and a
// condition variable rather than std::latch or a shared future: MinGW's GCC 12
// latch waits on an atomic whose wake-up can be missed, and its promise sets
// its value through std::call_once, seen spinning for good under Wine.
class StartGate {
 public:
  void wait() {
    std::unique_lock lock(mutex_);
    opened_.wait(lock, [this] { return open_; });
  }
  void open() {
    {
      const std::lock_guard lock(mutex_);
      open_ = true;
    }
    opened_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
};

}  // namespace ks::test
