/*
 * Converts filesystem paths to displayable UTF-8 and turns text back into paths.
 */
#include "util/path_text.h"

#include "platform/host_system.h"
#include "util/utf8.h"

namespace ks {

std::string display_path(const std::filesystem::path& path) { return utf8::decode_lossy(platform::path_bytes(path)); }

std::expected<std::filesystem::path, std::error_code> path_from_text(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) {
    return std::unexpected(std::make_error_code(std::errc::invalid_argument));
  }
  // The char8_t view makes the standard library read the bytes as UTF-8.
  return std::filesystem::path(std::u8string_view(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

}  // namespace ks
