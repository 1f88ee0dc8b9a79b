#pragma once
// The desktop host on Linux: one GTK window holding a WebKitGTK web view that
// shows the embedded interface, with the bridge between page and core.
#include <webkit2/webkit2.h>

#include <atomic>
#include <memory>
#include <vector>

#include "app/startup.h"
#include "host/dialogs.h"
#include "host/host_options.h"
#include "host/opener.h"
#include "host/page_channel.h"

namespace ks::host {

// Where the window's pages come from: the embedded interface on the host's
// own scheme, or, in the development host only, the interface's development
// server. Pages of any other origin are never shown and never answered.
enum class PageSource { embedded, dev_server };

class GtkHost final : public Host, public App {
 public:
  GtkHost(HostOptions options, PageSource source);

  App& app() override { return *this; }
  std::span<const EmbeddedAsset> assets() const override;
  std::expected<int, std::string> run(const AppContext& context, const CommandDispatcher& dispatcher) override;

  void emit(std::string_view event, const Json& payload) noexcept override;
  void exit(int code) override;

 private:
  std::expected<WebKitWebContext*, std::string> create_web_context(const AppContext& context);
  WebKitWebView* create_web_view(WebKitWebContext* web_context);
  GtkWidget* create_window(const AppContext& context, WebKitWebView* view);
  bool is_own_page(std::string_view uri) const;

  // Page → host.
  static void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self);
  void handle_message(const Json& message);
  void post_reply(const Json& id, bool ok, const std::string& value_json);
  void post_host_reply(const Json& id, const std::expected<Json, std::string>& outcome);

  // Navigation, links, the context menu, drops, automation.
  static gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer self);
  static void on_drag_data_received(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData* data, guint, guint,
                                    gpointer self);
  static gboolean on_drag_drop(GtkWidget*, GdkDragContext*, gint, gint, guint, gpointer self);
  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self);
  static gboolean on_test_event_signal(gpointer self);

  HostOptions options_;
  PageSource source_;
  std::string own_origin_;
  Dialogs dialogs_;
  Opener opener_;
  // Starts every message of the bridge in the main frame; other frames see
  // the message handler but not the key (random per run).
  std::string message_key_;
  const CommandDispatcher* dispatcher_ = nullptr;
  WebKitWebView* view_ = nullptr;
  std::unique_ptr<PageChannel> channel_;
  std::atomic<PageChannel*> live_channel_{nullptr};
  std::atomic<bool> loop_running_{false};
  std::atomic<int> exit_code_{0};
  std::vector<std::string> dragged_paths_;
};

}  // namespace ks::host
