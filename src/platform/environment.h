#pragma once
// The process environment. Every read and write goes through here, under one
// lock, because the C library's setenv/getenv are not safe to run together.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ks::platform {

// The variable's value as bytes, or nothing when unset. The name is matched
// exactly on Linux and without regard to case on Windows.
std::optional<std::string> env_get(std::string_view name);
void env_set(std::string_view name, std::string_view value);
void env_unset(std::string_view name);

// All variables, as name/value pairs (for building a child's environment).
std::vector<std::pair<std::string, std::string>> env_snapshot();

// The separator of list variables such as PATH (";" on Windows, ":" here).
inline constexpr char kPathListSeparator =
#ifdef _WIN32
    ';';
#else
    ':';
#endif

}  // namespace ks::platform
