#pragma once
// What every window host is to the start-up sequence (Host) and to the
// commands (App), and what each holds the same way whatever its toolkit: the
// embedded interface, the page channel and the page router over it, and the
// end of the window's loop that exit asks for. The toolkit's host adds the
// window, the web view and the loop, and supplies its part: the page
// transport and how its loop is asked to end.
// Threads: emit and exit from any thread; the rest on the window's thread.
#include <atomic>
#include <memory>
#include <span>
#include <string>

#include "app/startup.h"
#include "core/embedded_tables.h"
#include "core/host_options.h"
#include "core/page_channel.h"
#include "core/page_router.h"

namespace ks::host {

class WindowHost : public Host, public App {
 public:
  App& app() override { return *this; }
  std::span<const EmbeddedAsset> assets() const override { return interface_assets(); }
  void emit(std::string_view event, const Json& payload) noexcept override { router_.emit(event, payload); }

  // While the window is open, its loop is asked to end and run gives `code`;
  // before it opens and once it has closed, the process ends at once with
  // `code`.
  void exit(int code) final;

 protected:
  WindowHost(HostOptions options, NativeDialog native_dialog)
      : options_(std::move(options)), router_(options_, std::move(native_dialog)) {}

  // The toolkit's page transport (core/page_channel.h), taken once by
  // start_page_bridge.
  virtual PageTransport page_transport() = 0;
  // Any thread, while the window is open: have the window's loop end soon.
  virtual void quit_loop() = 0;

  // Before the first page loads: the page channel over the toolkit's
  // transport, and the router answering the pages of `own_origin` through it.
  void start_page_bridge(std::string own_origin, const CommandDispatcher& dispatcher);
  // The window is open, and exit ends its loop (window_opened) instead of the
  // process (window_closed).
  void window_opened() { window_open_.store(true); }
  void window_closed() { window_open_.store(false); }
  // The window's loop has ended: events and late answers are dropped from
  // now on. Gives the code exit asked for, 0 when none.
  int stop_page_bridge();

  HostOptions options_;
  PageRouter router_;
  std::unique_ptr<PageChannel> channel_;

 private:
  std::atomic<bool> window_open_{false};
  std::atomic<int> exit_code_{0};
};

}  // namespace ks::host
