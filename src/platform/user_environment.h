#pragma once
// The user's permanent environment: the variables that programs the user
// starts later inherit. On Windows these are the values under
// HKCU\Environment, and a change is announced to running programs (so that
// Explorer hands it to what it starts next). On Linux a file stands in for
// them: ks-builder/user-environment in the roaming folder, one "NAME=value"
// line per variable.
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace ks::platform {

// The variable's stored value, or nothing when it is not set.
std::expected<std::optional<std::string>, std::error_code> user_env_get(std::string_view name);

// Stores the value; one that is_storable_user_variable refuses is refused
// with invalid_argument.
std::expected<void, std::error_code> user_env_set(std::string_view name, std::string_view value);

// Whether a variable can be stored: a non-empty name without "=", and
// neither name nor value holding NUL, CR or LF.
bool is_storable_user_variable(std::string_view name, std::string_view value);

}  // namespace ks::platform
