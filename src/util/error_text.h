#pragma once
// The user's text of a failed operation: a context, ": " and the system's
// error text.
#include <expected>
#include <string>
#include <string_view>
#include <system_error>

namespace ks {

// The display text of a system error: the system's message, then
// " (os error N)", preceded, for a read-only place, a denied permission, a
// full disk or a missing file, by what the user can do, with the system's
// text in full-width parentheses ("磁盘空间不足，请清理出空间后再试（No space
// left on device (os error 28)）"); a code of the program's own category
// gives its text alone.
std::string os_error_text(const std::error_code& error);

// context + ": " + the error's display text.
std::string error_context(std::string_view context, const std::error_code& error);
std::string error_context(std::string_view context, std::string_view error_text);

// Passes a value through, or turns its error into error_context's message.
template <class T>
std::expected<T, std::string> with_context(std::expected<T, std::error_code> outcome, std::string_view context) {
  if (outcome) return std::move(*outcome);
  return std::unexpected(error_context(context, outcome.error()));
}

}  // namespace ks
