#include "gtk_host.h"

#include <glib-unix.h>

#include <csignal>
#include <vector>

#include "asset_scheme.h"
#include "config/app_config.h"
#include "core/assets.h"
#include "core/web_data_folder.h"
#include "native_dialogs.h"
#include "util/detached_thread.h"
#include "util/url.h"
#include "window_icons.h"

namespace ks::host {
namespace {

constexpr const char* kMessageHandlerName = "ks";

// The bridge's transport on WebKitGTK: messages through the script message
// handler, batches as JSON text handed to __KS_RECEIVE__ (see
// GtkHost::page_transport).
constexpr const char* kBridgeTransport = R"js((() => {
  const channel = window.webkit?.messageHandlers?.ks;
  return {
    send: (text) => channel.postMessage(text),
    listen: (receive) =>
      Object.defineProperty(window, '__KS_RECEIVE__', { value: (batch) => receive(JSON.parse(batch)) }),
  };
})())js";
constexpr const char* kReceiverCall = "window.__KS_RECEIVE__(batch);";

// Website data (localStorage) lives under the local app-data folder so that it
// survives restarts; without that folder the session keeps it in memory only.
WebKitWebsiteDataManager* create_data_manager(const AppContext& context) {
  const auto root = web_data_folder(context);
  if (!root) return webkit_website_data_manager_new_ephemeral();
  return webkit_website_data_manager_new("base-data-directory", (*root / "data").c_str(), "base-cache-directory",
                                         (*root / "cache").c_str(), nullptr);
}

void set_window_icon(GtkWindow* window) {
  const auto icons = window_icons();
  if (icons.empty()) return;
  try {
    const std::string png = decompress_asset(icons.front());
    g_autoptr(GdkPixbufLoader) loader = gdk_pixbuf_loader_new();
    if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.data()), png.size(), nullptr) &&
        gdk_pixbuf_loader_close(loader, nullptr)) {
      gtk_window_set_icon(window, gdk_pixbuf_loader_get_pixbuf(loader));
    }
  } catch (const std::exception&) {
    // A window without its icon still works.
  }
}

// Clipboard entries are all a context menu offers (in text fields and over a
// selection); WebKit's others reload the page or navigate it, which would lose
// the open project and a pending sign-in.
bool is_clipboard_action(WebKitContextMenuAction action) {
  switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_CUT:
    case WEBKIT_CONTEXT_MENU_ACTION_COPY:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
    case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
    case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL: return true;
    default: return false;
  }
}

}  // namespace

GtkHost::GtkHost(HostOptions options, PageSource source)
    : WindowHost(std::move(options),
                 [this](const DialogRequest& request, HostReply reply) {
                   show_native_dialog(window_, request, std::move(reply));
                 }),
      source_(source) {}

std::string GtkHost::pages_origin(const AppContext& context) const {
  // build_app_context has checked that the address has an origin.
  return source_ == PageSource::dev_server ? url_origin(context.dev_server_url).value_or("") : std::string(kAppOrigin);
}

std::expected<void, std::string> GtkHost::open_window(const AppContext& context) {
  if (!gtk_init_check(nullptr, nullptr)) return std::unexpected(std::string("cannot open the display"));
  auto web_context = create_web_context(context);
  if (!web_context) return std::unexpected(web_context.error());
  view_ = create_web_view(*web_context);
  GtkWidget* window = create_window(context, view_);
  window_ = GTK_WINDOW(window);

  const std::string start = source_ == PageSource::dev_server
                                ? context.dev_server_url
                                : std::string(kAppOrigin) + "/" + context.window.start_page;
  webkit_web_view_load_uri(view_, start.c_str());
  gtk_widget_show_all(window);
  gtk_widget_grab_focus(GTK_WIDGET(view_));

  if (options_.test_event_burst > 0) g_unix_signal_add(SIGUSR1, on_test_event_signal, this);
  window_opened();
  return {};
}

std::expected<void, std::string> GtkHost::run_loop() {
  gtk_main();
  return {};
}

PageTransport GtkHost::page_transport() {
  return {
      .wake =
          [this] {
            // Default priority, as the window's own input: an idle priority can
            // starve behind WebKit's busy sources for seconds. A flood still
            // cannot swamp the window, as one batch at a time is in the page.
            g_idle_add_full(
                G_PRIORITY_DEFAULT,
                +[](gpointer channel) -> gboolean {
                  static_cast<PageChannel*>(channel)->drain();
                  return G_SOURCE_REMOVE;
                },
                channel_.get(), nullptr);
          },
      .send =
          [this](std::string batch) {
            GVariantDict arguments;
            g_variant_dict_init(&arguments, nullptr);
            g_variant_dict_insert_value(&arguments, "batch", g_variant_new_string(batch.c_str()));
            webkit_web_view_call_async_javascript_function(
                view_, kReceiverCall, -1, g_variant_dict_end(&arguments), nullptr, nullptr, nullptr,
                +[](GObject* view, GAsyncResult* result, gpointer channel) {
                  // A page that is reloading or gone drops the batch; nobody is left to tell.
                  g_autoptr(GError) error = nullptr;
                  g_autoptr(JSCValue) value =
                      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
                  static_cast<PageChannel*>(channel)->batch_done();
                },
                channel_.get());
          },
  };
}

std::expected<WebKitWebContext*, std::string> GtkHost::create_web_context(const AppContext& context) {
  g_autoptr(WebKitWebsiteDataManager) data_manager = create_data_manager(context);
  WebKitWebContext* web_context = webkit_web_context_new_with_website_data_manager(data_manager);
  if (web_context == nullptr) return std::unexpected(std::string("cannot create the web context"));
  webkit_web_context_set_cache_model(web_context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  register_app_scheme(web_context, context);
  if (options_.automation) {
    webkit_web_context_set_automation_allowed(web_context, TRUE);
    g_signal_connect(web_context, "automation-started", G_CALLBACK(on_automation_started), this);
  }
  return web_context;
}

WebKitWebView* GtkHost::create_web_view(WebKitWebContext* web_context) {
  g_autoptr(WebKitUserContentManager) content = webkit_user_content_manager_new();
  // The bridge defines window.__KS__ only in a top-level document of the
  // host's own origin.
  const std::string script = router_.bridge_script(kBridgeTransport);
  g_autoptr(WebKitUserScript) bridge =
      webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, bridge);
  webkit_user_content_manager_register_script_message_handler(content, kMessageHandlerName);
  g_signal_connect(content, (std::string("script-message-received::") + kMessageHandlerName).c_str(),
                   G_CALLBACK(on_script_message), this);

  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context, "user-content-manager",
                                            content, "is-controlled-by-automation", options_.automation, nullptr));
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  // The interface is forms and text: drawing it on the CPU is quick, and it
  // keeps the web process free of GL compositing buffers (about a third of
  // the program's memory).
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
  g_signal_connect(view, "drag-data-received", G_CALLBACK(on_drag_data_received), this);
  g_signal_connect(view, "drag-drop", G_CALLBACK(on_drag_drop), this);
  return view;
}

GtkWidget* GtkHost::create_window(const AppContext& context, WebKitWebView* view) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_set_name(window, context.window.label.c_str());
  // The title is the configuration's and stays so: the document's own title
  // never reaches the window.
  gtk_window_set_title(GTK_WINDOW(window), context.window.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), context.window.width, context.window.height);
  GdkGeometry limits{};
  limits.min_width = context.window.min_width;
  limits.min_height = context.window.min_height;
  gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &limits, GDK_HINT_MIN_SIZE);
  set_window_icon(GTK_WINDOW(window));
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer) { gtk_main_quit(); }), nullptr);
  return window;
}

void GtkHost::quit_loop() {
  g_idle_add_full(
      G_PRIORITY_HIGH,
      +[](gpointer) -> gboolean {
        gtk_main_quit();
        return G_SOURCE_REMOVE;
      },
      nullptr, nullptr);
}

void GtkHost::on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self) {
  auto* host = static_cast<GtkHost*>(self);
  // Only the main frame of the host's own pages may call; the router checks
  // the page and the key (drops come through the widget, not the page).
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_string(value)) return;
  const char* page = webkit_web_view_get_uri(host->view_);
  g_autofree char* text = jsc_value_to_string(value);
  host->router_.receive(page == nullptr ? "" : page, text);
}

gboolean GtkHost::on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer) {
  // Walk a copy: removing an item changes the menu's own list.
  std::vector<WebKitContextMenuItem*> items;
  for (GList* item = webkit_context_menu_get_items(menu); item != nullptr; item = item->next) {
    items.push_back(WEBKIT_CONTEXT_MENU_ITEM(item->data));
  }
  for (WebKitContextMenuItem* item : items) {
    if (!is_clipboard_action(webkit_context_menu_item_get_stock_action(item))) webkit_context_menu_remove(menu, item);
  }
  return webkit_context_menu_get_n_items(menu) == 0;  // true: no menu at all
}

gboolean GtkHost::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer self) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* host = static_cast<GtkHost*>(self);
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const std::string uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const bool clicked = webkit_navigation_action_is_user_gesture(action) ||
                       webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
  const bool new_window = type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION;
  if (host->router_.navigate(uri, new_window, clicked) == Navigation::show) return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

void GtkHost::on_drag_data_received(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData* data, guint, guint,
                                    gpointer self) {
  // WebKit asks for the dragged data while the drag moves over the page; keep
  // the paths for the drop.
  auto* host = static_cast<GtkHost*>(self);
  host->dragged_paths_.clear();
  g_auto(GStrv) uris = gtk_selection_data_get_uris(data);
  if (uris == nullptr) return;
  for (gchar** uri = uris; *uri != nullptr; ++uri) {
    if (g_autofree gchar* path = g_filename_from_uri(*uri, nullptr, nullptr)) host->dragged_paths_.emplace_back(path);
  }
}

gboolean GtkHost::on_drag_drop(GtkWidget*, GdkDragContext*, gint, gint, guint, gpointer self) {
  auto* host = static_cast<GtkHost*>(self);
  host->router_.post_drop(host->dragged_paths_);
  host->dragged_paths_.clear();
  return FALSE;  // WebKit still finishes the drop (the page cancels its default)
}

void GtkHost::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
  g_autoptr(WebKitApplicationInfo) info = webkit_application_info_new();
  webkit_application_info_set_name(info, std::string(config::kPackageName).c_str());
  webkit_automation_session_set_application_info(session, info);
  g_signal_connect(session, "create-web-view",
                   G_CALLBACK(+[](WebKitAutomationSession*, gpointer self) -> WebKitWebView* {
                     return static_cast<GtkHost*>(self)->view_;
                   }),
                   self);
}

gboolean GtkHost::on_test_event_signal(gpointer self) {
  auto* host = static_cast<GtkHost*>(self);
  // Without a thread to spare the burst is not sent, and the test waiting for it fails.
  (void)start_detached_thread([host, count = host->options_.test_event_burst] {
    for (unsigned index = 0; index < count; ++index) {
      host->emit("build:log", Json{{"line", "test line " + std::to_string(index)}, {"level", "info"}});
    }
  });
  return G_SOURCE_CONTINUE;
}

}  // namespace ks::host
