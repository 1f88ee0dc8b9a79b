#pragma once
// UTF-8 and UTF-16 for the Windows back end: every Windows call takes and
// gives UTF-16, the rest of the program speaks UTF-8.
#include <string>
#include <string_view>
#include <system_error>

namespace ks::platform::windows {

// Ill-formed UTF-8 becomes U+FFFD.
std::wstring to_wide(std::string_view text);
// An unpaired surrogate becomes U+FFFD.
std::string to_utf8(std::wstring_view text);

// GetLastError() as an error code of the system category.
std::error_code last_error();

}  // namespace ks::platform::windows
