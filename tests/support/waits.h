// Waiting in the tests: every wait has a limit, and one that reaches it fails
// the test with what it saw rather than holding up the whole suite (CI gives
// each suite 1500 s).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>

#include "platform/process.h"
#include "util/handoff.h"

namespace ks::test {

// Far longer than anything a test waits for takes on a loaded machine under
// Wine, far shorter than a suite's limit.
inline constexpr std::chrono::seconds kWaitLimit{120};

// Whether `ready()` held within `limit`, asking every millisecond.
template <typename Ready>
bool eventually(Ready ready, std::chrono::milliseconds limit = kWaitLimit) {
  const auto give_up = std::chrono::steady_clock::now() + limit;
  while (!ready()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// One call run on a thread of its own, its result taken by the test with a
// limit. The thread is joined once the call has returned. A call still
// running when the test ends (its wait has already failed the test) ends the
// test program: joining could wait for ever, and a thread left running could
// use what the test has freed.
template <typename T>
class OnThread {
 public:
  template <typename Call>
  explicit OnThread(Call call)
      : handoff_(std::make_shared<Handoff<T>>()),
        thread_([handoff = handoff_, call = std::move(call)]() mutable { handoff->give(call()); }) {}
  OnThread(const OnThread&) = delete;
  OnThread& operator=(const OnThread&) = delete;

  ~OnThread() {
    if (returned_within(kWaitLimit)) {
      thread_.join();
      return;
    }
    std::fflush(stdout);
    std::fprintf(stderr, "a call the test started on a thread has not returned within %lld s: giving up\n",
                 static_cast<long long>(kWaitLimit.count()));
    std::_Exit(EXIT_FAILURE);
  }

  // Whether the call has returned, waiting at most `limit`.
  bool returned_within(std::chrono::milliseconds limit) {
    if (!returned_) {
      result_ = handoff_->take_within(limit);
      returned_ = result_.has_value();
    }
    return returned_;
  }

  // Once: the call's result, or nothing when it has not returned within
  // `limit`.
  std::optional<T> result(std::chrono::milliseconds limit = kWaitLimit) {
    if (!returned_within(limit)) return std::nullopt;
    return std::move(result_);
  }

 private:
  std::shared_ptr<Handoff<T>> handoff_;
  std::thread thread_;
  std::optional<T> result_;
  bool returned_ = false;
};

template <typename Call>
OnThread(Call) -> OnThread<std::invoke_result_t<Call&>>;

// A child's standard output and error, read to their end. A child whose
// output has not ended within kWaitLimit fails the test and is ended with
// every process it started.
inline std::optional<std::pair<std::string, std::string>> read_child_output(platform::Child& child) {
  OnThread reading([&child] { return platform::read_both_to_end(child.stdout_pipe(), child.stderr_pipe()); });
  auto output = reading.result();
  if (!output) {
    ADD_FAILURE() << "the child's output did not end within " << kWaitLimit.count() << " s";
    platform::kill_process_tree(child.id());  // ends the reading
  }
  return output;
}

}  // namespace ks::test
