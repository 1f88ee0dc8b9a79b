#pragma once
// Work the loader stand-in does later on the window's thread, as the real
// runtime calls its handlers there: a message-only window of the stand-in,
// made on the thread that created the environment, runs each posted piece of
// work and each timer tick from that thread's message loop.
// As WebView2 does, it calls one handler of the host at a time: while a
// handler is on the stack (HandlerCall), posted work and ticks wait. Each
// call posts the stand-in's window a message; one that arrives while a
// handler is on the stack means the handler runs a message loop of its own
// (a dialog, a message box): logged once per call as
// {"call":"fault","what":"modal loop in a handler","handler":NAME}. The
// opener (which may run one too) is seen through its test log
// (KS_TEST_OPENER_LOG): a line written while a handler is on the stack is
// logged as {"call":"fault","what":"the opener inside a handler","handler":NAME}.
#include <functional>

namespace ks::standin {

// Makes the message-only window; on the window's thread, once.
void start_window_thread_queue();

// Runs `work` from the thread's message loop, after what is queued already.
void run_later(std::function<void()> work);

// Calls `tick` every `milliseconds` until stop_ticking().
void start_ticking(unsigned milliseconds, std::function<void()> tick);
void stop_ticking();

// The host's handler `name` runs for the scope's life.
class HandlerCall {
 public:
  explicit HandlerCall(const char* name);
  ~HandlerCall();
  HandlerCall(const HandlerCall&) = delete;
  HandlerCall& operator=(const HandlerCall&) = delete;

 private:
  const char* name_;
  const char* outer_;
  long long opener_log_size_;
};

}  // namespace ks::standin
