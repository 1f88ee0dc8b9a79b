/*
 * Collects a file in chunks of up to 64 KiB, checking the limit before each append, and returns
 * the text at the first read of zero bytes.
 */
#include "platform/bounded_read.h"

namespace ks::platform {

std::expected<std::string, std::error_code> read_within_limit(FileHandle& file, std::uint64_t expected_size,
                                                              std::size_t max_bytes) {
  const auto too_large = std::make_error_code(std::errc::file_too_large);
  if (expected_size > max_bytes) return std::unexpected(too_large);
  std::string contents;
  contents.reserve(static_cast<std::size_t>(expected_size));
  char buffer[65536];
  for (;;) {
    const auto got = file.read(buffer, sizeof buffer);
    if (!got) return std::unexpected(got.error());
    if (*got == 0) return contents;
    // Subtracting cannot wrap, as contents never exceeds max_bytes: with a limit of 100 and 90
    // held, 10 more pass and 11 fail.
    if (*got > max_bytes - contents.size()) return std::unexpected(too_large);  // it grew while read
    contents.append(buffer, *got);
  }
}

}  // namespace ks::platform
