#pragma once
// The current local time as text.
#include <string>
#include <string_view>

namespace ks::platform {

// Now, in the local time zone, formatted by a strftime pattern such as
// "%Y%m%d%H%M%S".
std::string format_local_time(std::string_view pattern);

}  // namespace ks::platform
