#pragma once
// Image files shown in the interface as data URLs (previews of icons).
#include <filesystem>
#include <optional>
#include <string>

namespace ks {

// "data:" + MIME + ";base64," + Base64 of the file, or nothing when the file
// cannot be read or its name has no extension.
std::optional<std::string> image_data_url(const std::filesystem::path& path);

}  // namespace ks
