#pragma once
// Line tests on text files edited as text (build files, ignore lists).
#include <string_view>

namespace ks {

// Whether some line of the text (split at line feeds), trimmed of Unicode
// white space, equals `wanted` exactly.
bool has_trimmed_line(std::string_view text, std::string_view wanted);

}  // namespace ks
