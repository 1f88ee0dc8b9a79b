#pragma once
// What the command line and the environment ask of the host: WebDriver
// automation, and the files through which test runs drive the dialogs and
// watch the opener instead of a person.
#include <filesystem>
#include <optional>
#include <string>

namespace ks::host {

struct HostOptions {
  // --automation: the web context accepts a WebDriver session, which gets the
  // main web view.
  bool automation = false;
  // KS_TEST_DIALOG_ANSWERS: dialogs take their answers from this file (one
  // JSON value a line, consumed in order; none left = cancelled) and show nothing.
  std::optional<std::filesystem::path> dialog_answers;
  // KS_TEST_DIALOG_LOG: each dialog request is appended as one JSON line.
  std::optional<std::filesystem::path> dialog_log;
  // KS_TEST_OPENER_LOG: each allowed opener call is appended as one JSON line
  // instead of being launched.
  std::optional<std::filesystem::path> opener_log;
  // KS_TEST_EVENT_BURST=N: on SIGUSR1, a worker thread emits N "build:log"
  // events through the application handle, as a chatty tool's output would,
  // so that tests can watch core events reach the page in order.
  unsigned test_event_burst = 0;
};

HostOptions read_host_options(int argc, char** argv);

// Appends one line to a test log file. Failures are ignored: the log is only
// for the test's eyes.
void append_test_log_line(const std::filesystem::path& file, const std::string& line);

}  // namespace ks::host
