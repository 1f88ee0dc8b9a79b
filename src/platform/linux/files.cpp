#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <random>
#include <utility>

namespace ks::platform {
namespace {

std::error_code last_error() { return {errno, std::system_category()}; }

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Closes now, so that a failure of the final flush is seen.
  std::error_code close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0 ? std::error_code{} : last_error();
  }

 private:
  int fd_;
};

std::error_code write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

std::filesystem::path follow_link(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::is_symlink(path, ec)) return path;
  const auto target = std::filesystem::canonical(path, ec);
  return ec ? path : target;
}

std::optional<mode_t> permission_bits(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return info.st_mode & 07777;
}

// A new file beside `target` that no other writer can have opened.
std::expected<std::pair<FileDescriptor, std::filesystem::path>, std::error_code> create_unique_beside(
    const std::filesystem::path& target) {
  thread_local std::mt19937_64 random{std::random_device{}()};
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".%016llx.tmp", static_cast<unsigned long long>(random()));
    auto name = target;
    name.replace_filename("." + target.filename().string() + suffix);
    FileDescriptor fd(::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (fd.valid()) return std::pair{std::move(fd), std::move(name)};
    if (errno != EEXIST) return std::unexpected(last_error());
  }
  return std::unexpected(std::make_error_code(std::errc::file_exists));
}

std::error_code fill_and_place(FileDescriptor& fd, const std::filesystem::path& temp,
                               const std::filesystem::path& target, std::string_view bytes) {
  if (const auto mode = permission_bits(target); mode && ::fchmod(fd.get(), *mode) != 0) return last_error();
  if (auto ec = write_all(fd.get(), bytes)) return ec;
  if (::fsync(fd.get()) != 0) return last_error();
  if (auto ec = fd.close()) return ec;
  if (::rename(temp.c_str(), target.c_str()) != 0) return last_error();
  return {};
}

// Makes the rename itself durable; a failure here loses nothing written.
void sync_folder(const std::filesystem::path& folder) {
  FileDescriptor fd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.valid()) ::fsync(fd.get());
}

}  // namespace

std::expected<std::string, std::error_code> read_whole_file(const std::filesystem::path& path) {
  // Non-blocking, so that a FIFO under a file's name cannot stall the open.
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd.valid()) return std::unexpected(last_error());
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return std::unexpected(last_error());
  if (S_ISDIR(info.st_mode)) return std::unexpected(std::make_error_code(std::errc::is_a_directory));
  if (!S_ISREG(info.st_mode)) return std::unexpected(std::make_error_code(std::errc::invalid_argument));

  std::string contents;
  contents.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(last_error());
    }
    if (got == 0) return contents;
    contents.append(buffer, static_cast<std::size_t>(got));
  }
}

std::expected<void, std::error_code> replace_file(const std::filesystem::path& path, std::string_view bytes) {
  const auto target = follow_link(path);
  auto created = create_unique_beside(target);
  if (!created) return std::unexpected(created.error());
  auto& [fd, temp] = *created;
  if (auto ec = fill_and_place(fd, temp, target, bytes)) {
    ::unlink(temp.c_str());
    return std::unexpected(ec);
  }
  sync_folder(target.parent_path());
  return {};
}

}  // namespace ks::platform
