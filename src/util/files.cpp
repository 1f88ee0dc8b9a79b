#include "util/files.h"

#include "platform/files.h"
#include "util/error_text.h"
#include "util/path_text.h"

namespace ks {

std::expected<void, WriteFileFailure> try_write_file(const std::filesystem::path& path, std::string_view bytes) {
  const auto folder = path.parent_path();
  if (!folder.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return std::unexpected(WriteFileFailure{WriteFileFailure::Step::make_folder, folder, ec});
  }
  if (auto written = platform::replace_file(path, bytes); !written) {
    return std::unexpected(WriteFileFailure{WriteFileFailure::Step::write, path, written.error()});
  }
  return {};
}

std::expected<void, std::string> write_file(const std::filesystem::path& path, std::string_view bytes) {
  auto written = try_write_file(path, bytes);
  if (written) return {};
  const auto& failure = written.error();
  const char* context = failure.step == WriteFileFailure::Step::make_folder ? "创建目录失败 " : "写入失败 ";
  return std::unexpected(error_context(context + display_path(failure.where), failure.error));
}

std::expected<std::string, std::error_code> read_file(const std::filesystem::path& path, std::size_t max_bytes) {
  return platform::read_whole_file(path, max_bytes);
}

bool is_existing_file(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

bool is_existing_folder(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_directory(path, error);
}

void remove_quietly(const std::filesystem::path& path) {
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

}  // namespace ks
