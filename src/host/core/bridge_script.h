#pragma once
// The page-side bridge (bridge.js), built into the host: a function of the
// web view's transport, the pages' origin and the message key that defines
// window.__KS__ in the host's own pages (see PageRouter::bridge_script).

namespace ks::host {

extern const char* const kBridgeScript;

}  // namespace ks::host
