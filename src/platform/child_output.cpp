/*
 * Each call moves at most 8192 bytes into the sink; a closed handle marks the end.
 */
#include "platform/child_output.h"

namespace ks::platform::backend {

void read_once_into(FileHandle& pipe, std::string& sink) {
  char buffer[8192];
  const auto read = pipe.read(buffer, sizeof buffer);
  if (!read || *read == 0) {
    pipe.close();
  } else {
    sink.append(buffer, *read);
  }
}

}  // namespace ks::platform::backend
