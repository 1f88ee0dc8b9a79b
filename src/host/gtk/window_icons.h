#pragma once
// The table that the GTK build generates from app-icon/ for the window.
#include <span>

#include "app/app_context.h"

namespace ks::host {

// The window icon: "/128x128.png".
std::span<const EmbeddedAsset> window_icons();

}  // namespace ks::host
