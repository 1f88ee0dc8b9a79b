#include "platform/system_error.h"

namespace ks::platform {

std::string system_error_text(const std::error_code& error) { return error.message(); }

}  // namespace ks::platform
