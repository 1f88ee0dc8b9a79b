#pragma once
// The system's own text for an error code of a platform call.
#include <string>
#include <system_error>

namespace ks::platform {

// The message the operating system gives for the code, without a line end:
// FormatMessage's text on Windows (the C library's message of older
// compilers does not know Windows codes), strerror's on Linux. Codes of
// other categories give their category's message.
std::string system_error_text(const std::error_code& error);

}  // namespace ks::platform
