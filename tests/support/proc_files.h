// Reading the files /proc keeps for each process (Linux).
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace ks::test {

// The whole file, or what was read before the process ended. A stream would
// throw here: reading the file of a process that ends meanwhile fails with
// ESRCH.
inline std::string read_proc_file(const std::filesystem::path& file) {
  std::string text;
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  ::close(fd);
  return text;
}

}  // namespace ks::test
