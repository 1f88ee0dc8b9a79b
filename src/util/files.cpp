#include "util/files.h"

#include "platform/files.h"
#include "util/error_text.h"
#include "util/path_text.h"

namespace ks {

std::expected<void, std::string> write_file(const std::filesystem::path& path, std::string_view bytes) {
  const auto folder = path.parent_path();
  if (!folder.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return std::unexpected(error_context("创建目录失败 " + display_path(folder), ec));
  }
  if (auto written = platform::replace_file(path, bytes); !written) {
    return std::unexpected(error_context("写入失败 " + display_path(path), written.error()));
  }
  return {};
}

std::expected<std::string, std::error_code> read_file(const std::filesystem::path& path, std::size_t max_bytes) {
  return platform::read_whole_file(path, max_bytes);
}

}  // namespace ks
