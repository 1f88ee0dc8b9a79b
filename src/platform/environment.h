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

// Whether two variable names name the same variable: exact on Linux, without
// regard to ASCII letter case on Windows.
bool same_env_name(std::string_view a, std::string_view b);

enum class EnvNames { exact, ignore_case };
#ifdef _WIN32
inline constexpr EnvNames kEnvNames = EnvNames::ignore_case;
#else
inline constexpr EnvNames kEnvNames = EnvNames::exact;
#endif

// A child's environment: `inherited` with `settings` over it (the last setting
// of a name wins). With ignore_case a setting replaces the inherited variable
// whatever the case of its name ("PATH" replaces "Path"). Sorted by name, as
// Windows wants its environment blocks; one entry per variable.
std::vector<std::pair<std::string, std::string>> merge_environment(
    std::vector<std::pair<std::string, std::string>> inherited,
    const std::vector<std::pair<std::string, std::string>>& settings, EnvNames names = kEnvNames);

// The separator of list variables such as PATH (";" on Windows, ":" here).
inline constexpr char kPathListSeparator =
#ifdef _WIN32
    ';';
#else
    ':';
#endif

}  // namespace ks::platform
