/*
 * Ends the process through _Exit when OpenSSL fails to start, so no static destructors or atexit
 * handlers run after the message.
 */
#include "app/process_start.h"

#include <cstdio>
#include <cstdlib>

#include "app/startup.h"
#include "util/openssl_start.h"

namespace ks {

void prepare_process() {
  if (start_openssl_without_configuration()) return;
  std::fputs("OpenSSL could not start\n", stderr);
  std::_Exit(kStartupFailureExitCode);
}

}  // namespace ks
