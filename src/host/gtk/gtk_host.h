#pragma once
// The desktop host on Linux: one GTK window holding a WebKitGTK web view that
// shows the embedded interface, with the bridge between page and core
// (core/page_router.h). Main thread, but for emit and exit (any thread).
#include <webkit2/webkit2.h>

#include <vector>

#include "core/window_host.h"

namespace ks::host {

// Where the window's pages come from: the embedded interface on the host's
// own scheme, or, in the development host only, the interface's development
// server. Pages of any other origin are never shown and never answered.
enum class PageSource { embedded, dev_server };

class GtkHost final : public WindowHost {
 public:
  GtkHost(HostOptions options, PageSource source);

 private:
  std::string pages_origin(const AppContext& context) const override;
  std::expected<void, std::string> open_window(const AppContext& context) override;
  std::expected<void, std::string> run_loop() override;
  PageTransport page_transport() override;
  void quit_loop() override;

  std::expected<WebKitWebContext*, std::string> create_web_context(const AppContext& context);
  WebKitWebView* create_web_view(WebKitWebContext* web_context);
  GtkWidget* create_window(const AppContext& context, WebKitWebView* view);

  // Page → host.
  static void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self);

  // Navigation, links, the context menu, drops, automation.
  static gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer self);
  static void on_drag_data_received(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData* data, guint, guint,
                                    gpointer self);
  static gboolean on_drag_drop(GtkWidget*, GdkDragContext*, gint, gint, guint, gpointer self);
  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self);
  static gboolean on_test_event_signal(gpointer self);

  PageSource source_;
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  std::vector<std::string> dragged_paths_;
};

}  // namespace ks::host
