#pragma once
// Where the web view keeps its data (local storage, caches) on every system:
// "<local application data>/<identifier>/webview", a folder of the user's
// that survives restarts (the program's own folder may be read-only). Each
// window toolkit makes it as it needs.
#include <filesystem>
#include <optional>

#include "app/app_context.h"

namespace ks::host {

// Nothing when the system names no local application data folder.
std::optional<std::filesystem::path> web_data_folder(const AppContext& context);

}  // namespace ks::host
