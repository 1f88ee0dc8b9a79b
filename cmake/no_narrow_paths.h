// Included first in every source of the Windows build outside the platform
// layer: a path made from narrow text (std::string, std::string_view, a char
// pointer) does not compile there. libstdc++ reads such text in the C
// locale's code page, not as UTF-8, so a Chinese project folder would become
// a different path; util/path_text.h's path_from_text is the one way from
// UTF-8 text to a path. This covers every form (`fs::path(text)`,
// `folder / text`, `path = text` and a text passed where a path is taken);
// string literals (ASCII names) still convert. The static_asserts stop the
// build should a newer C++ library no longer honour these declarations.
#pragma once
#include <filesystem>
#include <string>
#include <string_view>

template <>
inline constexpr bool std::filesystem::__detail::__is_path_src<std::string> = false;
template <>
inline constexpr bool std::filesystem::__detail::__is_path_src<std::string_view> = false;
template <>
inline constexpr bool std::filesystem::__detail::__is_path_src<char*> = false;
template <>
inline constexpr bool std::filesystem::__detail::__is_path_src<const char*> = false;

static_assert(!std::is_constructible_v<std::filesystem::path, const std::string&>);
static_assert(!std::is_constructible_v<std::filesystem::path, std::string_view>);
static_assert(!std::is_constructible_v<std::filesystem::path, const char*>);
static_assert(std::is_constructible_v<std::filesystem::path, const char (&)[4]>);
