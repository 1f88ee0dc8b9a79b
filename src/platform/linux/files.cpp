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
std::expected<std::pair<FileHandle, std::filesystem::path>, std::error_code> create_unique_beside(
    const std::filesystem::path& target) {
  thread_local std::mt19937_64 random{std::random_device{}()};
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".%016llx.tmp", static_cast<unsigned long long>(random()));
    auto name = target;
    name.replace_filename("." + target.filename().string() + suffix);
    FileHandle file(::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (file.is_open()) return std::pair{std::move(file), std::move(name)};
    if (errno != EEXIST) return std::unexpected(last_error());
  }
  return std::unexpected(std::make_error_code(std::errc::file_exists));
}

std::error_code fill_and_place(FileHandle& file, const std::filesystem::path& temp,
                               const std::filesystem::path& target, std::string_view bytes) {
  if (const auto mode = permission_bits(target); mode && ::fchmod(file.native(), *mode) != 0) return last_error();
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

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  if (this != &other) {
    close();
    native_ = std::exchange(other.native_, kNone);
  }
  return *this;
}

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

std::expected<std::string, std::error_code> read_whole_file(const std::filesystem::path& path) {
  // Non-blocking, so that a FIFO under a file's name cannot stall the open.
  FileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!file.is_open()) return std::unexpected(last_error());
  struct stat info {};
  if (::fstat(file.native(), &info) != 0) return std::unexpected(last_error());
  if (S_ISDIR(info.st_mode)) return std::unexpected(std::make_error_code(std::errc::is_a_directory));
  if (!S_ISREG(info.st_mode)) return std::unexpected(std::make_error_code(std::errc::invalid_argument));

  std::string contents;
  contents.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[65536];
  for (;;) {
    const auto got = file.read(buffer, sizeof buffer);
    if (!got) return std::unexpected(got.error());
    if (*got == 0) return contents;
    contents.append(buffer, *got);
  }
}

std::expected<void, std::error_code> replace_file(const std::filesystem::path& path, std::string_view bytes) {
  const auto target = follow_link(path);
  auto created = create_unique_beside(target);
  if (!created) return std::unexpected(created.error());
  auto& [file, temp] = *created;
  if (auto ec = fill_and_place(file, temp, target, bytes)) {
    ::unlink(temp.c_str());
    return std::unexpected(ec);
  }
  sync_folder(target.parent_path());
  return {};
}

}  // namespace ks::platform
