/*
 * Builds the web view's data path from the system's local data folder and the application's
 * identifier, without creating any folder.
 */
#include "core/web_data_folder.h"

#include "platform/known_folders.h"
#include "util/path_name.h"

namespace ks::host {

std::optional<std::filesystem::path> web_data_folder(const AppContext& context) {
  const auto local = platform::known_folder(platform::KnownFolder::local_app_data);
  if (!local) return std::nullopt;
  return *local / path_from_name(context.identifier) / "webview";
}

}  // namespace ks::host
