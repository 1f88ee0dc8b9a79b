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

}  // namespace ks
