#pragma once
// Which Flutter command the tools run.
#include <expected>
#include <filesystem>
#include <string>

namespace ks {

// The Flutter command: from the settings' flutterPath when it is set (the
// search path is then never used), else found on the tool search path.
// Messages: "设置中的 Flutter 路径无效: " + the setting,
// "未找到 Flutter SDK，请在「设置」中指定 Flutter 路径".
std::expected<std::filesystem::path, std::string> find_flutter();

// Whether the folder is laid out as a Flutter SDK: the "bin/flutter" script,
// the "bin/internal" folder and the framework's "packages/flutter". A folder
// that merely holds a "bin/flutter" (a wrapper script in ~/bin) is none.
bool is_flutter_sdk_folder(const std::filesystem::path& folder);

}  // namespace ks
