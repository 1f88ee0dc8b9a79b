#pragma once
// The one ordered way from the host to its page: command answers, core events
// and file drops are queued from any thread and handed to the page on the
// window's thread in batches (a JSON array's text), one batch per turn of the
// window's loop and one batch in the page at a time. The window toolkit
// supplies the transport: how to wake its thread, and how to hand a batch to
// the page.
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace ks::host {

struct PageTransport {
  // Any thread: have the window's thread call PageChannel::drain soon.
  std::function<void()> wake;
  // The window's thread: hand the batch to the page; PageChannel::batch_done
  // follows once the page has taken it (it may be called from within send).
  std::function<void(std::string batch)> send;
};

class PageChannel {
 public:
  explicit PageChannel(PageTransport transport) : transport_(std::move(transport)) {}
  PageChannel(const PageChannel&) = delete;
  PageChannel& operator=(const PageChannel&) = delete;

  // Queues one item (a JSON object's text). Callable from any thread.
  void post(std::string item_json);

  // The window's thread, after a wake: sends the next batch unless the page
  // still works on the last one.
  void drain();

  // The window's thread: the page has taken the last batch (or dropped it).
  void batch_done();

 private:
  void wake_locked();

  PageTransport transport_;
  std::mutex mutex_;
  std::vector<std::string> queue_;
  bool woken_ = false;      // a drain is pending (under mutex_)
  bool in_flight_ = false;  // the page has not taken the last batch (window's thread only)
};

}  // namespace ks::host
