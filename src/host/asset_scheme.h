#pragma once
// The host's own URL scheme: ks://app/PATH serves the embedded interface file
// whose key is /PATH, decompressed on request.
#include <webkit2/webkit2.h>

#include <string>
#include <string_view>

#include "app/app_context.h"

namespace ks::host {

inline constexpr std::string_view kAppScheme = "ks";
inline constexpr std::string_view kAppOrigin = "ks://app";

// The file's bytes; throws std::runtime_error when the stored data is damaged.
std::string decompress_asset(const EmbeddedAsset& asset);

// Whether this URL is one of the host's own pages.
bool is_app_url(std::string_view url);

// Registers the scheme on the context, as a secure origin (clipboard, random
// source, storage). The context must outlive the web context.
void register_app_scheme(WebKitWebContext* web_context, const AppContext& app_context);

}  // namespace ks::host
