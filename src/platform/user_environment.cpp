/*
 * Decides whether a name and value fit on one "NAME=value" line.
 */
#include "platform/user_environment.h"

namespace ks::platform {

bool is_storable_user_variable(std::string_view name, std::string_view value) {
  // The length is given because the text starts with NUL, where a counted-by-terminator view would
  // be empty.
  constexpr std::string_view kLineBreaks("\0\r\n", 3);
  return !name.empty() && name.find_first_of(kLineBreaks) == std::string_view::npos &&
         name.find('=') == std::string_view::npos && value.find_first_of(kLineBreaks) == std::string_view::npos;
}

}  // namespace ks::platform
