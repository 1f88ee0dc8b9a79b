#pragma once

namespace ks::host {

// The page-side bridge (bridge.js): defines window.__KS__ in the host's pages.
extern const char* const kBridgeScript;

}  // namespace ks::host
