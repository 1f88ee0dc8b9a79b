// The floor for bench/startup: the least a window with this web engine costs.
// One GTK window holding one WebKitGTK view that shows a static page, drawn
// the way the program draws its own (on the CPU). When the page has first
// painted, prints one line, {"firstPaint": MS}: the wall-clock time of that
// paint in milliseconds since the epoch, as the page's clock gives it. Then
// it stays open until it is ended. Single-threaded (the GTK main loop).
#include <webkit2/webkit2.h>

#include <cstdio>

namespace {

constexpr const char* kPage = R"(<!doctype html>
<html lang="zh-CN"><head><meta charset="utf-8"><title>floor</title></head>
<body><h1>Kestrin网</h1><p>Flutter 一键打包</p>
<script>
new PerformanceObserver((list, observer) => {
  for (const entry of list.getEntries()) {
    if (entry.name !== 'first-contentful-paint') continue;
    observer.disconnect();
    window.webkit.messageHandlers.floor.postMessage(String(performance.timeOrigin + entry.startTime));
  }
}).observe({ type: 'paint', buffered: true });
</script></body></html>)";

void on_painted(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
  g_autofree char* when = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
  std::printf("{\"firstPaint\":%s}\n", when);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  g_autoptr(WebKitUserContentManager) content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler(content, "floor");
  g_signal_connect(content, "script-message-received::floor", G_CALLBACK(on_painted), nullptr);

  auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_user_content_manager(content));
  webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view),
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1180, 780);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_html(view, kPage, "about:blank");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
