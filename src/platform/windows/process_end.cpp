#include "platform/process_end.h"

#include <windows.h>

namespace ks::platform {

// ExitProcess (which the C runtime's _Exit calls) stops the other threads
// wherever they are and then runs every library's and the runtime's detach
// routines on this thread; one that needs a lock a stopped thread held never
// returns. TerminateProcess runs none of them.
void end_process(int code) {
  std::fflush(stdout);
  std::fflush(stderr);
  ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(code));
  __builtin_unreachable();
}

}  // namespace ks::platform
