#pragma once
// A build's dart-defines in a file only this user can read, for
// `flutter build --dart-define-from-file`: their values then never stand on a
// command line, which every local user can read in the process list. The
// file lies in a folder of its own in the private temporary folder, which
// only this user may enter (mode 0700; on Windows an owner-only access list),
// and goes with that folder when the DartDefinesFile dies. While it lives,
// a lock file in that folder says the file is in use, so that a program
// ended in the middle of a build (a leftover holding the values) is told
// apart from another instance's build. Any thread.
//
// Messages: temporary_folder's; "保存 dart-define 临时文件失败: " + the
// system's error text; write_file's.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file_lock.h"

namespace ks {

// Removes what builds of programs that ended without cleaning up left in
// the temporary folder: the folders named as a DartDefinesFile's that belong
// to this user and whose lock nobody holds. Links are never followed.
// Failures are ignored.
void remove_dart_defines_leftovers();

class DartDefinesFile {
 public:
  // Writes `json` (dart_defines_json) into a new file, mode 0600.
  static std::expected<DartDefinesFile, std::string> write(std::string_view json);

  DartDefinesFile(DartDefinesFile&& other) noexcept;
  DartDefinesFile& operator=(DartDefinesFile&&) = delete;
  ~DartDefinesFile();

  const std::filesystem::path& path() const { return file_; }

 private:
  DartDefinesFile(std::filesystem::path folder, platform::FileLock in_use);

  std::filesystem::path folder_;
  std::filesystem::path file_;
  std::optional<platform::FileLock> in_use_;
};

}  // namespace ks
