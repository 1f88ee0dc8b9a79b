#include "setup/java_locator.h"

#include <system_error>

#include "platform/environment.h"
#include "process/tool_command.h"
#include "util/path_text.h"

namespace ks {

std::expected<std::filesystem::path, std::string> find_keytool() {
  const std::string name = executable_name("keytool.exe");
  if (const auto java_home = platform::env_get("JAVA_HOME"); java_home && !java_home->empty()) {
    const auto candidate = path_from_text(*java_home) / "bin" / name;
    std::error_code ec;
    if (std::filesystem::is_regular_file(candidate, ec)) return candidate;
  }
  if (auto found = find_executable("keytool")) return *found;
  return std::unexpected(std::string("未找到 keytool，请安装 JDK 或 Android Studio"));
}

}  // namespace ks
