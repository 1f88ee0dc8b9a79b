#pragma once
// The one ordered way from the host to its page: command answers, core events
// and file drops are queued from any thread and handed to the page on the GTK
// main thread in batches, one batch per main-loop turn, as JSON text passed to
// the page's receiver as data.
#include <webkit2/webkit2.h>

#include <mutex>
#include <string>
#include <vector>

namespace ks::host {

class PageChannel {
 public:
  explicit PageChannel(WebKitWebView* view) : view_(view) {}
  PageChannel(const PageChannel&) = delete;
  PageChannel& operator=(const PageChannel&) = delete;

  // Queues one item (a JSON object's text). Callable from any thread.
  void post(std::string item_json);

 private:
  static gboolean on_idle(gpointer self);
  static void on_batch_done(GObject* view, GAsyncResult* result, gpointer self);
  void send_next_batch();
  void schedule_locked();

  WebKitWebView* view_;
  std::mutex mutex_;
  std::vector<std::string> queue_;
  bool scheduled_ = false;  // an idle drain is pending (under mutex_)
  bool in_flight_ = false;  // the page has not finished the last batch (main thread only)
};

}  // namespace ks::host
