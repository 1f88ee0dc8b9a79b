#pragma once
// Text read line by line: tool output, listings and text files edited as text
// (build files, ignore lists).
#include <string_view>
#include <vector>

namespace ks {

// The lines of the text, split at line feeds, each without its line feed and
// without one carriage return at its end (CR LF text). A line feed at the very end begins
// no further line, so the empty text has no lines and "a\n" has one; empty
// lines inside the text are kept. The views point into `text`.
std::vector<std::string_view> split_lines(std::string_view text);

// Whether some line of the text, trimmed of Unicode white space, equals
// `wanted` exactly.
bool has_trimmed_line(std::string_view text, std::string_view wanted);

}  // namespace ks
