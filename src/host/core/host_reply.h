#pragma once
// The answer a host service (a dialog, the opener) gives the page's call: a
// JSON value, or the host's message when the call is refused. Called once, on
// the window's thread.
#include <expected>
#include <functional>
#include <string>

#include "util/json.h"

namespace ks::host {

using HostReply = std::function<void(std::expected<Json, std::string>)>;

}  // namespace ks::host
