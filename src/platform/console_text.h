#pragma once
// Reading what console programs write in the system's console code page
// instead of UTF-8 (cmd's messages, Java and Gradle on a Chinese Windows,
// code page 936), for the runner's decoding of tool output. Any thread.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ks::platform {

// `bytes` as UTF-8 when every sequence in them is valid in the console's
// code page: on Windows the console's output code page when there is a
// console, else the system's OEM code page, else its ANSI code page (as the
// registry names them, which the program's UTF-8 manifest does not change);
// nothing when none reads them. Linux has no such code page
// (its tools write UTF-8): always nothing.
std::optional<std::string> decode_console_code_page(std::string_view bytes);

// The code pages decode_console_code_page tries, in its order, without the
// ones that are no code page (no console) or UTF-8; empty on Linux.
std::vector<unsigned> console_code_pages();

}  // namespace ks::platform
