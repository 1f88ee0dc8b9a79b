#pragma once
// Paths shown relative to a project folder, compared as Windows compares them.
#include <filesystem>
#include <string>
#include <string_view>

namespace ks {

// The path relative to `base` with "/" separators when `base` is a leading
// part of it (component-wise; "\" and "/" both separate; drive letters compare
// without case), else the whole path with "/" separators. Pure text logic, so
// Windows-shaped paths behave the same on every system.
std::string to_slash(std::string_view base, std::string_view path);
std::string to_slash(const std::filesystem::path& base, const std::filesystem::path& path);

}  // namespace ks
