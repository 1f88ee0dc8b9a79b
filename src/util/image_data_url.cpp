#include "util/image_data_url.h"

#include "util/ascii.h"
#include "util/base64.h"
#include "util/files.h"
#include "util/path_text.h"

namespace ks {

namespace {

// The extension after the last dot of the file name; nothing when there is
// no dot or the only dot starts the name (".png").
std::optional<std::string> extension_of(const std::filesystem::path& path) {
  const std::string name = display_path(path.filename());
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0 || name == "..") return std::nullopt;
  std::string extension = name.substr(dot + 1);
  return ascii_lower(extension);
}

std::string image_mime_type(std::string_view extension) {
  if (extension == "jpg" || extension == "jpeg") return "image/jpeg";
  if (extension == "webp") return "image/webp";
  return "image/png";
}

}  // namespace

std::optional<std::string> image_data_url(const std::filesystem::path& path) {
  const auto bytes = read_file(path, kImageFileLimit);
  if (!bytes) return std::nullopt;
  const auto extension = extension_of(path);
  if (!extension) return std::nullopt;
  return "data:" + image_mime_type(*extension) + ";base64," + base64_encode(*bytes);
}

}  // namespace ks
