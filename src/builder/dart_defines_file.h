#pragma once
// A build's dart-defines in a file only this user can read, for
// `flutter build --dart-define-from-file`: their values then never stand on a
// command line, which every local user can read in the process list. The
// file lies in a folder of its own in the private temporary folder, which
// only this user may enter (mode 0700; on Windows an owner-only access list),
// and goes with that folder when the DartDefinesFile dies. Any thread.
//
// Messages: temporary_folder's; "保存 dart-define 临时文件失败: " + the
// system's error text; write_file's.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace ks {

class DartDefinesFile {
 public:
  // Writes `json` (dart_defines_json) into a new file, mode 0600.
  static std::expected<DartDefinesFile, std::string> write(std::string_view json);

  DartDefinesFile(DartDefinesFile&& other) noexcept;
  DartDefinesFile& operator=(DartDefinesFile&&) = delete;
  ~DartDefinesFile();

  const std::filesystem::path& path() const { return file_; }

 private:
  explicit DartDefinesFile(std::filesystem::path folder);

  std::filesystem::path folder_;
  std::filesystem::path file_;
};

}  // namespace ks
