/*
 * Flushes stdout and stderr by hand, since _Exit need not write buffered output.
 */
#include "platform/process_end.h"

#include <cstdlib>

namespace ks::platform {

void end_process(int code) {
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(code);
}

}  // namespace ks::platform
