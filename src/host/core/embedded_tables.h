#pragma once
// The table that the build generates from ui/dist.
#include <span>

#include "app/app_context.h"

namespace ks::host {

// Every file of the built interface, keyed by its URL path.
std::span<const EmbeddedAsset> interface_assets();

}  // namespace ks::host
