#pragma once
// Reading what console programs write in the system's console code page
// instead of UTF-8 (cmd's messages, Java and Gradle on a Chinese Windows,
// code page 936), for the runner's decoding of tool output. Any thread.
#include <optional>
#include <string>
#include <string_view>

namespace ks::platform {

// `bytes` as UTF-8 when every sequence in them is valid in the console's
// code page: on Windows the OEM code page (GetOEMCP), else the ANSI code page
// (GetACP); nothing when neither reads them. Linux has no such code page
// (its tools write UTF-8): always nothing.
std::optional<std::string> decode_console_code_page(std::string_view bytes);

}  // namespace ks::platform
