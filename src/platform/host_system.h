#pragma once
// What this program's operating system is and how it runs things: its name
// and processor in reports, how it names executables, the locale tools get by default and the name of a path as
// text. Every decision that depends on the operating system outside the other
// platform facilities is answered here; nothing above asks the compiler.
#include <filesystem>
#include <string>
#include <string_view>

namespace ks::platform {

// "windows" or "linux".
std::string_view os_name();

// The processor this program was built for: "x86_64" or "aarch64".
constexpr std::string_view cpu_arch() {
#if defined(__aarch64__) || defined(_M_ARM64)
  return "aarch64";
#else
  return "x86_64";
#endif
}

// "linux x86_64": the system as reports and prompts name it.
inline std::string os_and_cpu() { return std::string(os_name()) + " " + std::string(cpu_arch()); }

// A tool's file name from its Windows name: unchanged on Windows; on Linux
// without ".exe", ".bat" or ".cmd" ("flutter.bat" -> "flutter").
std::string executable_name(std::string_view windows_name);

// LANG for tools when the user has none: "en_US.UTF-8" on Windows;
// "C.UTF-8" on Linux, because Java turns non-ASCII arguments into "?" under
// the C locale.
std::string_view default_tool_locale();

// The archive tool that unpacks zip and tar alike: Windows' own `tar` (a
// bsdtar); `bsdtar` on Linux, whose usual GNU tar reads no zip.
std::string_view archive_tool();

// A path's name as bytes: UTF-8 on Windows (an unpaired surrogate becomes
// U+FFFD); the native bytes, which need not be UTF-8, on Linux.
std::string path_bytes(const std::filesystem::path& path);

}  // namespace ks::platform
