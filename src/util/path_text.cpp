#include "util/path_text.h"

#include "util/utf8.h"

namespace ks {

std::string display_path(const std::filesystem::path& path) {
#ifdef _WIN32
  // Unpaired surrogates have no UTF-8 form; a lossy conversion keeps the rest.
  std::string out;
  for (std::size_t i = 0; i < path.native().size(); ++i) {
    char32_t c = path.native()[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < path.native().size() && path.native()[i + 1] >= 0xDC00 &&
        path.native()[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (path.native()[++i] - 0xDC00);
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    utf8::append(out, c);
  }
  return out;
#else
  return utf8::decode_lossy(path.native());
#endif
}

std::expected<std::filesystem::path, std::error_code> path_from_text(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) {
    return std::unexpected(std::make_error_code(std::errc::invalid_argument));
  }
  return std::filesystem::path(std::u8string_view(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

}  // namespace ks
