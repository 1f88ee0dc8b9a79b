#include "core/window_host.h"

#include <cstdlib>

namespace ks::host {

std::expected<int, std::string> WindowHost::run(const AppContext& context, const CommandDispatcher& dispatcher) {
  channel_ = std::make_unique<PageChannel>(page_transport());
  router_.start(pages_origin(context), dispatcher, *channel_);
  auto ended = open_window(context);
  if (ended) ended = run_loop();
  window_closed();
  // Events and late answers are dropped from now on.
  router_.stop();
  if (!ended) {
    report_failure(ended.error());
    return std::unexpected(ended.error());
  }
  return exit_code_.load();
}

void WindowHost::exit(int code) {
  // The code first: a loop that ends meanwhile still gives it.
  exit_code_.store(code);
  if (!window_open_.load()) std::_Exit(code);
  quit_loop();
}

}  // namespace ks::host
