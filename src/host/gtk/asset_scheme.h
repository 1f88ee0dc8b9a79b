#pragma once
// The host's own URL scheme on WebKitGTK: ks://app/PATH serves the embedded
// interface file whose key is /PATH (core/assets.h). Main thread.
#include <webkit2/webkit2.h>

#include <string_view>

#include "app/app_context.h"

namespace ks::host {

inline constexpr std::string_view kAppScheme = "ks";
inline constexpr std::string_view kAppOrigin = "ks://app";

// Registers the scheme on the context, as a secure origin (clipboard, random
// source, storage). The context must outlive the web context.
void register_app_scheme(WebKitWebContext* web_context, const AppContext& app_context);

}  // namespace ks::host
