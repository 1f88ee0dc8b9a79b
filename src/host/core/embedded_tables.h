#pragma once
// The tables that the build generates from ui/dist and app-icon/.
#include <span>

#include "app/app_context.h"

namespace ks::host {

// Every file of the built interface, keyed by its URL path.
std::span<const EmbeddedAsset> interface_assets();
// The window icon: "/128x128.png".
std::span<const EmbeddedAsset> window_icons();

}  // namespace ks::host
