#pragma once
// Work the loader stand-in does later on the window's thread, as the real
// runtime calls its handlers there: a message-only window of the stand-in,
// made on the thread that created the environment, runs each posted piece of
// work and each timer tick from that thread's message loop.
#include <functional>

namespace ks::standin {

// Makes the message-only window; on the window's thread, once.
void start_window_thread_queue();

// Runs `work` from the thread's message loop, after what is queued already.
void run_later(std::function<void()> work);

// Calls `tick` every `milliseconds` until stop_ticking().
void start_ticking(unsigned milliseconds, std::function<void()> tick);
void stop_ticking();

}  // namespace ks::standin
