#pragma once
// Paths of the names the program composes itself (fixed parts, version
// numbers, names from its own tables), through path_from_text like every
// text that becomes a path. Pure; for any thread.
#include <filesystem>
#include <string_view>

#include "util/path_text.h"

namespace ks {

// Such a name never holds NUL, so path_from_text cannot fail for it.
inline std::filesystem::path path_from_name(std::string_view name) { return path_from_text(name).value(); }

}  // namespace ks
