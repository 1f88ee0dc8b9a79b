#include "platform/files.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <random>
#include <utility>

#include "platform/bounded_read.h"

namespace ks::platform {
namespace {

std::error_code last_error() { return {errno, std::system_category()}; }

std::filesystem::path follow_link(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::is_symlink(path, ec)) return path;
  const auto target = std::filesystem::canonical(path, ec);
  return ec ? path : target;
}

// The status of the file that a replacement would take the place of, nothing
// when there is none yet, or why it may not be replaced: a folder, another
// kind of node (a FIFO or a device would become a plain file), or a file the
// user may not write. A file without any write bit is read-only also for the
// administrator, as a read-only file is on Windows.
std::expected<std::optional<struct stat>, std::error_code> replaceable_target(const std::filesystem::path& target) {
  struct stat info {};
  if (::stat(target.c_str(), &info) != 0) {
    if (errno == ENOENT) return std::nullopt;
    return std::unexpected(last_error());
  }
  if (S_ISDIR(info.st_mode)) return std::unexpected(std::make_error_code(std::errc::is_a_directory));
  if (!S_ISREG(info.st_mode)) return std::unexpected(std::make_error_code(std::errc::invalid_argument));
  if ((info.st_mode & 0222) == 0) return std::unexpected(std::make_error_code(std::errc::permission_denied));
  if (::access(target.c_str(), W_OK) != 0) return std::unexpected(last_error());
  return info;
}

// The permission bits of the replacement: the old file's, narrowed to the
// widest allowed when they are wider; a new file gets the widest allowed.
std::optional<mode_t> replacement_mode(const std::optional<struct stat>& old,
                                       std::optional<std::filesystem::perms> widest) {
  if (!widest) return old ? std::optional<mode_t>(old->st_mode & 07777) : std::nullopt;
  const auto allowed = static_cast<mode_t>(*widest) & 07777;
  if (old && ((old->st_mode & 07777) & ~allowed) == 0) return old->st_mode & 07777;
  return allowed;
}

// Gives the new file the old one's owner and group where this process may
// (both as root, the group alone when the user belongs to it; else it keeps
// its creator's), then its permission bits.
std::error_code take_over_attributes(const FileHandle& file, const std::optional<struct stat>& old,
                                     std::optional<mode_t> mode) {
  if (old && ::fchown(file.native(), old->st_uid, old->st_gid) != 0 &&
      ::fchown(file.native(), static_cast<uid_t>(-1), old->st_gid) != 0) {
    // Neither may be set by this process.
  }
  if (mode && ::fchmod(file.native(), *mode) != 0) return last_error();
  return {};
}

// A new file beside `target` that no other writer can have opened.
std::expected<std::pair<FileHandle, std::filesystem::path>, std::error_code> create_unique_beside(
    const std::filesystem::path& target, mode_t create_mode) {
  thread_local std::mt19937_64 random{std::random_device{}()};
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".%016llx.tmp", static_cast<unsigned long long>(random()));
    auto name = target;
    name.replace_filename("." + target.filename().string() + suffix);
    FileHandle file(::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, create_mode));
    if (file.is_open()) return std::pair{std::move(file), std::move(name)};
    if (errno != EEXIST) return std::unexpected(last_error());
  }
  return std::unexpected(std::make_error_code(std::errc::file_exists));
}

std::error_code fill_and_place(FileHandle& file, const std::filesystem::path& temp, const std::filesystem::path& target,
                               const std::optional<struct stat>& old, std::optional<mode_t> mode,
                               std::string_view bytes) {
  if (auto ec = take_over_attributes(file, old, mode)) return ec;
  if (auto written = file.write_all(bytes); !written) return written.error();
  if (::fsync(file.native()) != 0) return last_error();
  if (auto ec = file.close()) return ec;
  if (::rename(temp.c_str(), target.c_str()) != 0) return last_error();
  return {};
}

// Makes the rename itself durable; a failure here loses nothing written.
void sync_folder(const std::filesystem::path& folder) {
  FileHandle handle(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (handle.is_open()) ::fsync(handle.native());
}

}  // namespace

std::error_code FileHandle::close() {
  if (native_ == kNone) return {};
  return ::close(std::exchange(native_, kNone)) == 0 ? std::error_code{} : last_error();
}

std::expected<std::size_t, std::error_code> FileHandle::read(char* buffer, std::size_t size) {
  while (true) {
    const ssize_t count = ::read(native_, buffer, size);
    if (count >= 0) return static_cast<std::size_t>(count);
    if (errno != EINTR) return std::unexpected(last_error());
  }
}

bool wait_readable(const FileHandle& pipe, std::chrono::milliseconds timeout) {
  pollfd waiting{pipe.native(), POLLIN, 0};
  const int result = ::poll(&waiting, 1, static_cast<int>(timeout.count()));
  // An error (EINTR included) counts as the time passing: the caller looks again.
  return result > 0;
}

std::expected<void, std::error_code> FileHandle::write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t count = ::write(native_, bytes.data(), bytes.size());
    if (count < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(last_error());
    }
    bytes.remove_prefix(static_cast<std::size_t>(count));
  }
  return {};
}

std::expected<FileHandle, std::error_code> create_new_file(const std::filesystem::path& path) {
  FileHandle file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
  if (!file.is_open()) return std::unexpected(last_error());
  return file;
}

std::expected<FileHandle, std::error_code> open_for_reading(const std::filesystem::path& path) {
  FileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.is_open()) return std::unexpected(last_error());
  return file;
}

std::expected<FileHandle, std::error_code> create_or_empty_file(const std::filesystem::path& path) {
  FileHandle file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (!file.is_open()) return std::unexpected(last_error());
  return file;
}

std::expected<std::string, std::error_code> read_whole_file(const std::filesystem::path& path, std::size_t max_bytes) {
  // Non-blocking, so that a FIFO under a file's name cannot stall the open.
  FileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!file.is_open()) return std::unexpected(last_error());
  struct stat info {};
  if (::fstat(file.native(), &info) != 0) return std::unexpected(last_error());
  if (S_ISDIR(info.st_mode)) return std::unexpected(std::make_error_code(std::errc::is_a_directory));
  if (!S_ISREG(info.st_mode)) return std::unexpected(std::make_error_code(std::errc::invalid_argument));

  return read_within_limit(file, static_cast<std::uint64_t>(info.st_size), max_bytes);
}

std::expected<void, std::error_code> replace_file(const std::filesystem::path& path, std::string_view bytes,
                                                  std::optional<std::filesystem::perms> widest_mode) {
  const auto target = follow_link(path);
  const auto old = replaceable_target(target);
  if (!old) return std::unexpected(old.error());
  const auto mode = replacement_mode(*old, widest_mode);
  // Created owner-only when the bits are to be set, so that the contents
  // never sit in a file that others may open.
  auto created = create_unique_beside(target, mode ? 0600 : 0666);
  if (!created) return std::unexpected(created.error());
  auto& [file, temp] = *created;
  if (auto ec = fill_and_place(file, temp, target, *old, mode, bytes)) {
    ::unlink(temp.c_str());
    return std::unexpected(ec);
  }
  sync_folder(target.parent_path());
  return {};
}

std::expected<NameState, std::error_code> name_state(const std::filesystem::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) == 0) return S_ISLNK(info.st_mode) ? NameState::link : NameState::present;
  // A file where a folder of the path should be: nothing can be there (as
  // Windows answers "path not found"); making the folder then says why.
  if (errno == ENOENT || errno == ENOTDIR) return NameState::missing;
  return std::unexpected(last_error());
}

std::expected<std::filesystem::path, std::error_code> final_path(const std::filesystem::path& path) {
  std::error_code error;
  auto resolved = std::filesystem::canonical(path, error);
  if (error) return std::unexpected(error);
  return resolved;
}

std::error_code remove_tree(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::remove_all(path, error);
  return error;
}

std::error_code narrow_permissions(const std::filesystem::path& path, std::filesystem::perms widest) {
  FileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!file.is_open()) return errno == ENOENT ? std::error_code() : last_error();
  struct stat info {};
  if (::fstat(file.native(), &info) != 0) return last_error();
  const auto allowed = static_cast<mode_t>(widest) & 07777;
  if (!S_ISREG(info.st_mode) || ((info.st_mode & 07777) & ~allowed) == 0) return {};
  if (::fchmod(file.native(), info.st_mode & allowed) != 0) return last_error();
  return {};
}

std::error_code create_folders(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  return error;
}

}  // namespace ks::platform
