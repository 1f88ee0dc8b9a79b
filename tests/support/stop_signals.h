#pragma once
// The test servers' programs run until SIGTERM or SIGINT. Construct this
// first in main, before any server thread starts: it blocks both signals in
// this thread and so in every thread started later, and wait() returns when
// one of them arrives.
#include <csignal>

namespace ks::test {

class StopSignals {
 public:
  StopSignals() {
    sigemptyset(&signals_);
    sigaddset(&signals_, SIGTERM);
    sigaddset(&signals_, SIGINT);
    pthread_sigmask(SIG_BLOCK, &signals_, nullptr);
  }

  void wait() const {
    int received = 0;
    sigwait(&signals_, &received);
  }

 private:
  sigset_t signals_;
};

}  // namespace ks::test
