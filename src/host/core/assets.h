#pragma once
// Serving the embedded interface files from memory: the answer to a request
// URL (the file a URL of the host's own origin names, decompressed, with its
// content type; not found for anything else), which each window toolkit only
// translates into its own response. Any thread.
// Texts: "not found", "damaged embedded file" (the body of a failed answer).
#include <string>
#include <string_view>

#include "app/app_context.h"

namespace ks::host {

// The file's bytes; throws std::runtime_error when the stored data is damaged.
std::string decompress_asset(const EmbeddedAsset& asset);

struct ServedFile {
  int status = 200;          // 200, 404 (no such file) or 500 (damaged)
  std::string content_type;  // with "; charset=utf-8" for text; plain text for a failure
  std::string body;          // the file, or the reason of a failure
};

// The answer to a request for `url`: the embedded file its path names when
// the URL is of `own_origin` ("/" names the start page; query and fragment
// are left out), else not found.
ServedFile serve_url(const AppContext& context, std::string_view url, std::string_view own_origin);

}  // namespace ks::host
