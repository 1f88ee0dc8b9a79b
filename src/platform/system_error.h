#pragma once
// The system's own text for an error code of a platform call, and the few
// kinds of failure a user can act on, told apart the way each system numbers
// them.
#include <string>
#include <system_error>

namespace ks::platform {

// The message the operating system gives for the code, without a line end:
// FormatMessage's text on Windows (the C library's message of older
// compilers does not know Windows codes), strerror's on Linux. Codes of
// other categories give their category's message.
std::string system_error_text(const std::error_code& error);

enum class SystemErrorKind { other, read_only, permission_denied, no_space, not_found, name_too_long };

// The kind of a system or generic error code; `other` for any other category.
SystemErrorKind system_error_kind(const std::error_code& error);

}  // namespace ks::platform
