#pragma once
// Where the JDK's keytool is.
#include <expected>
#include <filesystem>
#include <string>

namespace ks {

// keytool in JAVA_HOME's bin folder, else on the tool search path.
// Message: "未找到 keytool，请安装 JDK 或 Android Studio".
std::expected<std::filesystem::path, std::string> find_keytool();

}  // namespace ks
