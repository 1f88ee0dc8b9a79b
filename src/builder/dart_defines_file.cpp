#include "builder/dart_defines_file.h"

#include <utility>

#include "platform/private_folder.h"
#include "util/error_text.h"
#include "util/files.h"

namespace ks {

namespace fs = std::filesystem;

std::expected<DartDefinesFile, std::string> DartDefinesFile::write(std::string_view json) {
  const auto temp = temporary_folder();
  if (!temp) return std::unexpected(temp.error());
  auto folder = platform::make_private_folder(*temp, "dart-defines");
  if (!folder) return std::unexpected(error_context("保存 dart-define 临时文件失败", folder.error()));
  DartDefinesFile file(std::move(*folder));
  if (auto written = write_file(file.path(), json, {.widest_mode = kOwnerOnly}); !written) {
    return std::unexpected(written.error());
  }
  return file;
}

DartDefinesFile::DartDefinesFile(fs::path folder)
    : folder_(std::move(folder)), file_(folder_ / "dart-defines.json") {}

DartDefinesFile::DartDefinesFile(DartDefinesFile&& other) noexcept
    : folder_(std::exchange(other.folder_, {})), file_(std::exchange(other.file_, {})) {}

DartDefinesFile::~DartDefinesFile() {
  if (!folder_.empty()) remove_quietly(folder_);
}

}  // namespace ks
