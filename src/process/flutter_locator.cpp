/*
 * Finds the Flutter command and recognises an SDK folder. A non-blank path in the settings decides
 * alone: it yields a command or an error, and only a blank one leads to the tool search.
 */
#include "process/flutter_locator.h"

#include <optional>

#include "process/tool_command.h"
#include "settings/settings.h"
#include "util/files.h"
#include "util/path_text.h"
#include "util/utf8.h"

namespace ks {
namespace {

std::optional<std::filesystem::path> first_file(std::initializer_list<std::filesystem::path> candidates) {
  for (const auto& candidate : candidates) {
    std::error_code ec;
    // With `ec`, a path that cannot be examined counts as no match instead of throwing; a folder
    // never matches.
    if (std::filesystem::is_regular_file(candidate, ec)) return candidate;
  }
  return std::nullopt;
}

}  // namespace

std::expected<std::filesystem::path, std::string> find_flutter() {
  const Settings settings = load_settings();
  const std::string chosen(utf8::trim(settings.flutterPath));
  if (!chosen.empty()) {
    const auto folder = path_from_text(chosen);
    const std::filesystem::path command = path_from_text(executable_name("flutter.bat")).value();
    if (folder) {
      // Order matters: the setting may name the SDK folder, its bin folder or, last, the command
      // file itself.
      if (auto found = first_file({*folder / "bin" / command, *folder / command, *folder})) return *found;
    }
    return std::unexpected("设置中的 Flutter 路径无效: " + chosen);
  }
  if (auto found = find_executable("flutter")) return *found;
  return std::unexpected(std::string("未找到 Flutter SDK，请在「设置」中指定 Flutter 路径"));
}

bool is_flutter_sdk_folder(const std::filesystem::path& folder) {
  return is_existing_file(folder / "bin" / "flutter") && is_existing_folder(folder / "bin" / "internal") &&
         is_existing_folder(folder / "packages" / "flutter");
}

}  // namespace ks
