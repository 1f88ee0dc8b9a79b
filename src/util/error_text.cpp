#include "util/error_text.h"

#include "platform/system_error.h"

namespace ks {

std::string os_error_text(const std::error_code& error) {
  // The program's own categories have no system number to show.
  const bool from_system = error.category() == std::system_category() || error.category() == std::generic_category();
  if (!from_system) return platform::system_error_text(error);
  return platform::system_error_text(error) + " (os error " + std::to_string(error.value()) + ")";
}

std::string error_context(std::string_view context, const std::error_code& error) {
  return error_context(context, os_error_text(error));
}

std::string error_context(std::string_view context, std::string_view error_text) {
  std::string out(context);
  out += ": ";
  out += error_text;
  return out;
}

}  // namespace ks
