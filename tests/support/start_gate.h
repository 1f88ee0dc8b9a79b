// Letting several threads start one piece of work together.
#pragma once

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "support/waits.h"

namespace ks::test {

// Threads wait at the gate until it opens, then all go at once; a gate left
// shut fails the test and lets them go after kWaitLimit. A mutex and a
// condition variable rather than a latch or a shared future: MinGW's GCC 12
// latch waits on an atomic whose wake-up can be missed, and its promise sets
// its value through std::call_once, seen spinning for good under Wine.
class StartGate {
 public:
  void wait() {
    std::unique_lock lock(mutex_);
    if (!opened_.wait_for(lock, kWaitLimit, [this] { return open_; })) ADD_FAILURE() << "the start gate never opened";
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
