#pragma once
// The read loop both back ends' read_whole_file end with: the rest of an open
// file, refused once it passes a size limit (a file can grow while read).
#include <cstdint>
#include <expected>
#include <string>
#include <system_error>

#include "platform/files.h"

namespace ks::platform {

// Reads `file` to its end. `expected_size` (the size the system gave before
// the read) reserves the text and is refused at once when over `max_bytes`;
// either way the text never passes `max_bytes` (std::errc::file_too_large).
std::expected<std::string, std::error_code> read_within_limit(FileHandle& file, std::uint64_t expected_size,
                                                              std::size_t max_bytes);

}  // namespace ks::platform
