#include "core/page_channel.h"

#include <utility>

namespace ks::host {
namespace {

// A batch stops growing past this size, so that one turn of the page never
// has to parse an unbounded flood; the rest goes in the next batch.
constexpr std::size_t kMaxBatchBytes = 1 << 20;

}  // namespace

void PageChannel::post(std::string item_json) {
  std::lock_guard lock(mutex_);
  queue_.push_back(std::move(item_json));
  wake_locked();
}

void PageChannel::wake_locked() {
  if (woken_) return;
  woken_ = true;
  transport_.wake();
}

void PageChannel::drain() {
  {
    std::lock_guard lock(mutex_);
    woken_ = false;
  }
  // While the page still works on the last batch, items wait and the next
  // batch grows; the completion of the last batch sends it.
  if (in_flight_) return;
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
  in_flight_ = true;
  transport_.send(std::move(batch));
}

void PageChannel::batch_done() {
  in_flight_ = false;
  std::lock_guard lock(mutex_);
  if (!queue_.empty()) wake_locked();
}

}  // namespace ks::host
