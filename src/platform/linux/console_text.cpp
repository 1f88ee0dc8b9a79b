/*
 * Gives no decoded text for any input on Linux.
 */
#include "platform/console_text.h"

namespace ks::platform {

std::optional<std::string> decode_console_code_page(std::string_view) { return std::nullopt; }

}  // namespace ks::platform
