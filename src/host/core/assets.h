#pragma once
// Serving the embedded interface files from memory: the file a URL of the
// host's own origin names, decompressed, with its content type. Any thread.
// Texts: "not found", "damaged embedded file" (the body of a failed answer).
#include <optional>
#include <string>
#include <string_view>

#include "app/app_context.h"

namespace ks::host {

// The file's bytes; throws std::runtime_error when the stored data is damaged.
std::string decompress_asset(const EmbeddedAsset& asset);

// The asset key of a request path: the start page for "/" (or nothing).
std::string asset_key(std::string_view url_path, std::string_view start_page);

// The path of a URL of this origin ("/" for the origin itself), without its
// query and fragment; nothing for a URL of any other origin.
std::optional<std::string> own_url_path(std::string_view url, std::string_view own_origin);

struct ServedFile {
  int status = 200;          // 200, 404 (no such file) or 500 (damaged)
  std::string content_type;  // with "; charset=utf-8" for text
  std::string body;          // the file, or the reason of a failure
};

ServedFile serve_asset(const AppContext& context, std::string_view url_path);

}  // namespace ks::host
