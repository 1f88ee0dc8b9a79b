// Letting several threads start one piece of work together.
#pragma once

#include <future>

namespace ks::test {

// Threads wait at the gate until it opens, then all go at once. Built on a
// shared future rather than std::latch: the latch of the MinGW GCC 12
// library waits on an atomic whose wake-up can be missed, which hangs a
// Windows test under Wine now and then.
class StartGate {
 public:
  void wait() const { opened_.wait(); }
  void open() { open_.set_value(); }

 private:
  std::promise<void> open_;
  std::shared_future<void> opened_ = open_.get_future().share();
};

}  // namespace ks::test
