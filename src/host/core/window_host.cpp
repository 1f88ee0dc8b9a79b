#include "core/window_host.h"

#include <cstdlib>

namespace ks::host {

void WindowHost::exit(int code) {
  // The code first: a loop that ends meanwhile still gives it.
  exit_code_.store(code);
  if (!window_open_.load()) std::_Exit(code);
  quit_loop();
}

void WindowHost::start_page_bridge(std::string own_origin, const CommandDispatcher& dispatcher) {
  channel_ = std::make_unique<PageChannel>(page_transport());
  router_.start(std::move(own_origin), dispatcher, *channel_);
}

int WindowHost::stop_page_bridge() {
  router_.stop();
  return exit_code_.load();
}

}  // namespace ks::host
