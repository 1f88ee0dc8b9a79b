/*
 * Keeps a build's dart-defines in a private temporary folder for as long as a DartDefinesFile
 * lives, and clears away folders that ended programs left. The lock file joins the two: write
 * holds it from before the values reach the disk until the destructor runs, and the cleanup
 * removes only folders whose lock it can take.
 */
#include "builder/dart_defines_file.h"

#include <utility>

#include "platform/folder_listing.h"
#include "platform/host_system.h"
#include "platform/private_folder.h"
#include "util/error_text.h"
#include "util/files.h"
#include "util/path_name.h"

namespace ks {

namespace fs = std::filesystem;

namespace {

// Names new folders and, as ".dart-defines-", is what the cleanup looks for; after a change here,
// leftovers under the former name are no longer found.
constexpr std::string_view kFolderStem = "dart-defines";
constexpr std::string_view kInUseLock = "in-use.lock";

}  // namespace

void remove_dart_defines_leftovers() {
  const auto temp = temporary_folder();
  if (!temp) return;
  const auto entries = platform::list_folder(*temp);
  if (!entries) return;
  const std::string prefix = "." + std::string(kFolderStem) + "-";
  for (const platform::FolderEntry& entry : *entries) {
    if (entry.kind != platform::EntryKind::folder || !platform::path_bytes(entry.path.filename()).starts_with(prefix) ||
        !platform::is_owned_by_this_user(entry.path)) {
      continue;
    }
    auto unused = platform::FileLock::try_acquire(entry.path / path_from_name(kInUseLock));
    if (!unused || !*unused) continue;  // in use by a running build, or no folder of ours
    unused->reset();                    // Windows removes no file that is open
    remove_quietly(entry.path);
  }
}

std::expected<DartDefinesFile, std::string> DartDefinesFile::write(std::string_view json) {
  const auto temp = temporary_folder();
  if (!temp) return std::unexpected(temp.error());
  auto folder = platform::make_private_folder(*temp, kFolderStem);
  if (!folder) return std::unexpected(error_context("保存 dart-define 临时文件失败", folder.error()));
  auto in_use = platform::FileLock::acquire(*folder / path_from_name(kInUseLock));
  if (!in_use) {
    // No DartDefinesFile exists yet to remove the folder, so it is done by hand.
    remove_quietly(*folder);
    return std::unexpected(error_context("保存 dart-define 临时文件失败", in_use.error()));
  }
  DartDefinesFile file(std::move(*folder), std::move(*in_use));
  // From here on `file` owns the folder: if writing fails, its destructor removes folder and
  // partial file.
  if (auto written = write_file(file.path(), json, {.widest_mode = kOwnerOnly}); !written) {
    return std::unexpected(written.error());
  }
  return file;
}

// file_ is built from the member folder_, not from the parameter already moved from, so folder_
// must stay declared before file_.
DartDefinesFile::DartDefinesFile(fs::path folder, platform::FileLock in_use)
    : folder_(std::move(folder)), file_(folder_ / "dart-defines.json"), in_use_(std::move(in_use)) {}

// The exchange leaves other.folder_ surely empty, which a plain move does not promise; the
// destructor of `other` then removes nothing.
DartDefinesFile::DartDefinesFile(DartDefinesFile&& other) noexcept
    : folder_(std::exchange(other.folder_, {})),
      file_(std::exchange(other.file_, {})),
      in_use_(std::exchange(other.in_use_, std::nullopt)) {}

DartDefinesFile::~DartDefinesFile() {
  // The lock file lies inside the folder, so it must be closed before the folder can be removed on
  // Windows.
  in_use_.reset();
  if (!folder_.empty()) remove_quietly(folder_);
}

}  // namespace ks
