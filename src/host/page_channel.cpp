#include "host/page_channel.h"

#include <utility>

namespace ks::host {
namespace {

// A batch stops growing past this size, so that one turn of the page never
// has to parse an unbounded flood; the rest goes in the next batch.
constexpr std::size_t kMaxBatchBytes = 1 << 20;

constexpr const char* kReceiverCall = "window.__KS_RECEIVE__(batch);";

}  // namespace

void PageChannel::post(std::string item_json) {
  std::lock_guard lock(mutex_);
  queue_.push_back(std::move(item_json));
  schedule_locked();
}

void PageChannel::schedule_locked() {
  if (scheduled_) return;
  scheduled_ = true;
  // Default priority, as the window's own input: an idle priority can starve
  // behind WebKit's busy sources for seconds. A flood still cannot swamp the
  // window, because one batch at a time is in the page (see in_flight_).
  g_idle_add_full(G_PRIORITY_DEFAULT, on_idle, this, nullptr);
}

gboolean PageChannel::on_idle(gpointer self) {
  auto* channel = static_cast<PageChannel*>(self);
  {
    std::lock_guard lock(channel->mutex_);
    channel->scheduled_ = false;
  }
  // While the page still works on the last batch, items wait and the next
  // batch grows; the completion of the last batch sends it.
  if (!channel->in_flight_) channel->send_next_batch();
  return G_SOURCE_REMOVE;
}

void PageChannel::send_next_batch() {
  std::string batch = "[";
  {
    std::lock_guard lock(mutex_);
    if (queue_.empty()) return;
    std::size_t taken = 0;
    while (taken < queue_.size() && (taken == 0 || batch.size() + queue_[taken].size() < kMaxBatchBytes)) {
      if (taken > 0) batch += ',';
      batch += queue_[taken++];
    }
    queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(taken));
  }
  batch += ']';

  GVariantDict arguments;
  g_variant_dict_init(&arguments, nullptr);
  g_variant_dict_insert_value(&arguments, "batch", g_variant_new_string(batch.c_str()));
  in_flight_ = true;
  webkit_web_view_call_async_javascript_function(view_, kReceiverCall, -1, g_variant_dict_end(&arguments), nullptr,
                                                 nullptr, nullptr, on_batch_done, this);
}

void PageChannel::on_batch_done(GObject* view, GAsyncResult* result, gpointer self) {
  auto* channel = static_cast<PageChannel*>(self);
  // A page that is reloading or gone drops the batch; nobody is left to tell.
  g_autoptr(GError) error = nullptr;
  g_autoptr(JSCValue) value =
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
  channel->in_flight_ = false;
  std::lock_guard lock(channel->mutex_);
  if (!channel->queue_.empty()) channel->schedule_locked();
}

}  // namespace ks::host
