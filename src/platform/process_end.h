#pragma once
// Ending the whole process at once, with threads of its own still running.
#include <cstdio>

namespace ks::platform {

// Flushes the standard streams and ends the process with `code`: no static
// destructor, exit handler or library detach routine runs, so none can wait
// for a lock that a thread held when it was stopped.
[[noreturn]] void end_process(int code);

}  // namespace ks::platform
