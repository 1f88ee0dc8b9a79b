#pragma once
// Image files shown in the interface as data URLs (previews of icons).
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace ks {

// Larger than any icon source needs; a larger file would make an answer of a
// third more again, held several times over on its way to the page.
inline constexpr std::size_t kImageFileLimit = 64 * 1024 * 1024;

// "data:" + MIME + ";base64," + Base64 of the file, or nothing when the file
// cannot be read, is larger than kImageFileLimit or its name has no extension.
std::optional<std::string> image_data_url(const std::filesystem::path& path);

}  // namespace ks
