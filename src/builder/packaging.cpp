#include "builder/packaging.h"

#include <zip.h>

#include <memory>

#include "platform/files.h"
#include "platform/folder_listing.h"
#include "platform/host_system.h"
#include "util/error_text.h"
#include "util/path_text.h"

namespace ks {

namespace fs = std::filesystem;

namespace {

// zlib's own default level; the archive library would otherwise use 9.
constexpr zip_uint32_t kDeflateDefaultLevel = 6;

// DOS date word of 1980-01-01 (day 1, month 1, year 0) and time 00:00:00.
constexpr zip_uint16_t kEarliestDosDate = (1 << 5) | 1;
constexpr zip_uint16_t kEarliestDosTime = 0;

// Unix modes as the zip format stores them, with the file type bits of a
// folder (040000) and of a regular file (0100000).
constexpr zip_uint32_t kUnixFolderMode = 040755;
constexpr zip_uint32_t kUnixFileMode = 0100644;

struct ZipDiscard {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
using ZipArchive = std::unique_ptr<zip_t, ZipDiscard>;

std::string zip_write_error(zip_t* archive) { return error_context("写入 zip 失败", zip_strerror(archive)); }

// Fixed time and Unix mode for entry `index`.
std::expected<void, std::string> stamp_entry(zip_t* archive, zip_int64_t index, zip_uint32_t mode) {
  const auto at = static_cast<zip_uint64_t>(index);
  if (zip_file_set_dostime(archive, at, kEarliestDosTime, kEarliestDosDate, 0) != 0 ||
      zip_file_set_external_attributes(archive, at, 0, ZIP_OPSYS_UNIX, mode << 16) != 0) {
    return std::unexpected(zip_write_error(archive));
  }
  return {};
}

std::expected<void, std::string> add_folder(zip_t* archive, std::string name) {
  if (!name.ends_with('/') && !name.ends_with('\\')) name += '/';
  const zip_int64_t index = zip_dir_add(archive, name.c_str(), ZIP_FL_ENC_GUESS);
  if (index < 0) return std::unexpected(zip_write_error(archive));
  return stamp_entry(archive, index, kUnixFolderMode);
}

std::expected<void, std::string> add_file(zip_t* archive, const fs::path& file, const std::string& name) {
  // The library reads the file when the archive is written; opening it here
  // names an unreadable file at once.
  if (auto probe = platform::open_for_reading(file); !probe) {
    return std::unexpected(error_context("读取文件失败", probe.error()));
  }
  zip_source_t* source = zip_source_file(archive, platform::path_bytes(file).c_str(), 0, -1);
  if (source == nullptr) return std::unexpected(zip_write_error(archive));
  const zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_GUESS | ZIP_FL_OVERWRITE);
  if (index < 0) {
    zip_source_free(source);
    return std::unexpected(zip_write_error(archive));
  }
  if (zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, kDeflateDefaultLevel) != 0) {
    return std::unexpected(zip_write_error(archive));
  }
  return stamp_entry(archive, index, kUnixFileMode);
}

// The entry name of `item`: the top folder, "/", the path below `folder`,
// with "\" written as "/".
std::string entry_name(std::string_view top_folder, const fs::path& folder, const fs::path& item) {
  std::string name(top_folder);
  const std::string relative = platform::path_bytes(item.lexically_relative(folder));
  if (relative != ".") name += "/" + relative;
  for (char& c : name) {
    if (c == '\\') c = '/';
  }
  return name;
}

// Calls `visit(path, is_folder)` for `folder`'s entries below it in listing
// order, each folder before its contents; an entry that is neither a regular
// file nor a folder goes to `skipped` and is not entered.
template <class Visit>
std::expected<void, std::string> walk_below(const fs::path& folder, Visit& visit, const SkippedEntry& skipped) {
  const auto entries = platform::list_folder(folder);
  if (!entries) return std::unexpected(error_context("遍历目录失败", entries.error()));
  for (const platform::FolderEntry& entry : *entries) {
    if (entry.kind != platform::EntryKind::file && entry.kind != platform::EntryKind::folder) {
      skipped(entry.path);
      continue;
    }
    const bool is_folder = entry.kind == platform::EntryKind::folder;
    if (auto done = visit(entry.path, is_folder); !done) return done;
    if (is_folder) {
      if (auto done = walk_below(entry.path, visit, skipped); !done) return done;
    }
  }
  return {};
}

// The same, starting with `folder` itself.
template <class Visit>
std::expected<void, std::string> walk(const fs::path& folder, Visit&& visit, const SkippedEntry& skipped) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) {
    return std::unexpected(error_context("遍历目录失败", ec ? ec : std::make_error_code(std::errc::not_a_directory)));
  }
  if (auto done = visit(folder, true); !done) return done;
  return walk_below(folder, visit, skipped);
}

// Fills the open archive with `folder`'s tree and writes it out.
std::expected<void, std::string> write_archive(ZipArchive archive, const fs::path& folder, std::string_view top_folder,
                                               const SkippedEntry& skipped) {
  auto added = walk(
      folder,
      [&](const fs::path& item, bool is_folder) {
        const std::string name = entry_name(top_folder, folder, item);
        return is_folder ? add_folder(archive.get(), name) : add_file(archive.get(), item, name);
      },
      skipped);
  if (!added) return added;
  if (zip_close(archive.get()) != 0) return std::unexpected(zip_write_error(archive.get()));
  (void)archive.release();
  return {};
}

}  // namespace

std::expected<void, std::string> zip_dir(const fs::path& folder, const fs::path& archive_path,
                                         std::string_view top_folder, const SkippedEntry& skipped) {
  // Creating the file here reports a folder that cannot hold it before any work.
  if (auto created = platform::create_or_empty_file(archive_path); !created) {
    return std::unexpected(error_context("创建 zip 失败", created.error()));
  }
  int open_error = 0;
  ZipArchive archive(zip_open(platform::path_bytes(archive_path).c_str(), ZIP_CREATE | ZIP_TRUNCATE, &open_error));
  std::expected<void, std::string> written;
  if (archive) {
    written = write_archive(std::move(archive), folder, top_folder, skipped);
  } else {
    zip_error_t error;
    zip_error_init_with_code(&error, open_error);
    written = std::unexpected(error_context("创建 zip 失败", zip_error_strerror(&error)));
    zip_error_fini(&error);
  }
  if (!written) {
    std::error_code ignored;
    fs::remove(archive_path, ignored);
  }
  return written;
}

std::expected<void, std::string> copy_dir(const fs::path& folder, const fs::path& destination,
                                          const SkippedEntry& skipped) {
  return walk(
      folder,
      [&](const fs::path& item, bool is_folder) -> std::expected<void, std::string> {
        const fs::path relative = item.lexically_relative(folder);
        const fs::path target = relative == "." ? destination : destination / relative;
        std::error_code ec;
        if (is_folder) {
          fs::create_directories(target, ec);
          if (ec) return std::unexpected(error_context("创建目录失败", ec));
        } else {
          fs::copy_file(item, target, fs::copy_options::overwrite_existing, ec);
          if (ec) return std::unexpected(error_context("复制失败", ec));
        }
        return {};
      },
      skipped);
}

std::expected<fs::path, std::string> copy_artifact(const fs::path& source, const fs::path& destination) {
  std::error_code ec;
  fs::copy_file(source, destination, fs::copy_options::overwrite_existing, ec);
  if (ec) return std::unexpected(error_context("复制产物失败 " + display_path(source), ec));
  return destination;
}

}  // namespace ks
