/*
 * Formats the current local time with strftime.
 */
#include "platform/local_time.h"

#include <ctime>

namespace ks::platform {

std::string format_local_time(std::string_view pattern) {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  ::localtime_s(&parts, &now);
  char text[256];
  // Text past 255 characters makes strftime return 0, so the result is empty.
  const std::size_t size = std::strftime(text, sizeof text, std::string(pattern).c_str(), &parts);
  return std::string(text, size);
}

}  // namespace ks::platform
