#pragma once
// What every window host is to the start-up sequence (Host) and to the
// commands (App), and what each holds the same way whatever its toolkit: the
// embedded interface, the page channel and the page router over it, the run
// sequence, and the end of the window's loop that exit asks for. The
// toolkit's host adds the window, the web view and the loop, and supplies its
// part: the pages' origin, the window, the loop, the page transport and how
// its loop is asked to end.
// Threads: emit and exit from any thread; the rest on the window's thread.
#include <atomic>
#include <expected>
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

  // The page bridge starts (before any page can load), the toolkit opens its
  // window and runs its loop; the bridge stops whatever way that ended, and
  // a failure is told (report_failure) and given.
  std::expected<int, std::string> run(const AppContext& context, const CommandDispatcher& dispatcher) final;

  // While the window is open, its loop is asked to end and run gives `code`;
  // before it opens and once it has closed, the process ends at once with
  // `code`.
  void exit(int code) final;

 protected:
  WindowHost(HostOptions options, NativeDialog native_dialog)
      : options_(std::move(options)), router_(options_, std::move(native_dialog)) {}

  // The origin ("scheme://host[:port]") of the pages the window shows and the
  // router answers.
  virtual std::string pages_origin(const AppContext& context) const = 0;
  // Opens the window, or starts what opens it from the loop; an error ends
  // the run before the loop.
  virtual std::expected<void, std::string> open_window(const AppContext& context) = 0;
  // Runs the window's loop until the window is gone; an error is what ended
  // it.
  virtual std::expected<void, std::string> run_loop() = 0;
  // Tells the person why the program cannot go on; the loop has ended. The
  // start-up sequence also writes it to standard error.
  virtual void report_failure(const std::string& failure) { (void)failure; }
  // The toolkit's page transport (core/page_channel.h), taken once when the
  // bridge starts.
  virtual PageTransport page_transport() = 0;
  // Any thread, while the window is open: have the window's loop end soon.
  virtual void quit_loop() = 0;

  // The window is open, and exit ends its loop (window_opened) instead of the
  // process (window_closed).
  void window_opened() { window_open_.store(true); }
  void window_closed() { window_open_.store(false); }

  HostOptions options_;
  PageRouter router_;
  std::unique_ptr<PageChannel> channel_;

 private:
  std::atomic<bool> window_open_{false};
  std::atomic<int> exit_code_{0};
};

}  // namespace ks::host
