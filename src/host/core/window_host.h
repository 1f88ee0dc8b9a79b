#pragma once
// What every window host is to the start-up sequence (Host) and to the
// commands (App): the embedded interface, events through the page router.
// The toolkit's host adds the window, the web view and the loop. emit is
// callable from any thread.
#include <span>

#include "app/startup.h"
#include "core/embedded_tables.h"
#include "core/host_options.h"
#include "core/page_router.h"

namespace ks::host {

class WindowHost : public Host, public App {
 public:
  App& app() override { return *this; }
  std::span<const EmbeddedAsset> assets() const override { return interface_assets(); }
  void emit(std::string_view event, const Json& payload) noexcept override { router_.emit(event, payload); }

 protected:
  WindowHost(HostOptions options, NativeDialog native_dialog)
      : options_(std::move(options)), router_(options_, std::move(native_dialog)) {}

  HostOptions options_;
  PageRouter router_;
};

}  // namespace ks::host
