/*
 * Builds the host's options from the command line and, only where KS_TEST_HOOKS is defined, from
 * environment variables, and appends lines to the test logs.
 */
#include "core/host_options.h"

#include <charconv>
#include <fstream>
#include <string_view>

#include "platform/environment.h"
#include "util/path_text.h"

namespace ks::host {
namespace {

#ifdef KS_TEST_HOOKS
std::optional<std::filesystem::path> path_variable(std::string_view name) {
  auto value = platform::env_get(name);
  // A variable set to nothing counts as unset.
  if (!value || value->empty()) return std::nullopt;
  auto path = path_from_text(*value);
  if (!path) return std::nullopt;
  return *path;
}
#endif

}  // namespace

HostOptions read_host_options(int argc, char** argv) {
  HostOptions options;
  for (int index = 1; index < argc; ++index) {
    if (std::string_view(argv[index]) == "--automation") options.automation = true;
  }
#ifdef KS_TEST_HOOKS
  // A distribution build never lets its environment answer dialogs or stop
  // the opener.
  options.dialog_answers = path_variable("KS_TEST_DIALOG_ANSWERS");
  options.dialog_log = path_variable("KS_TEST_DIALOG_LOG");
  options.opener_log = path_variable("KS_TEST_OPENER_LOG");
  // from_chars leaves its target alone when it finds no number, so "abc" keeps the default 0,
  // while "12x" gives 12.
  if (auto burst = platform::env_get("KS_TEST_EVENT_BURST")) {
    std::from_chars(burst->data(), burst->data() + burst->size(), options.test_event_burst);
  }
#endif
  return options;
}

void append_test_log_line(const std::filesystem::path& file, const std::string& line) {
  // The temporary stream closes at the end of the statement, so no file stays open between lines.
  std::ofstream(file, std::ios::app | std::ios::binary) << line << '\n';
}

}  // namespace ks::host
