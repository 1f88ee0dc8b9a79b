/*
 * Finds Java and Android tools by building a list of candidate paths in order of preference and
 * returning the first that passes a file-system test. Environment variables come first, then the
 * folders this program installs into, then other usual places. The install folders and the lookups
 * share one base folder, so what an installer unpacks is where the next lookup searches. Unset
 * variables and missing folders simply drop out of the search.
 */
#include "setup/java_locator.h"

#include <algorithm>

#include "platform/environment.h"
#include "platform/known_folders.h"
#include "platform/process.h"
#include "process/tool_command.h"
#include "util/files.h"
#include "util/path_name.h"
#include "util/path_text.h"
#include "util/utf8.h"

namespace ks {
namespace {

namespace fs = std::filesystem;

// The folder the installers put things under: local application data, else
// the profile folder; nothing when neither is known.
std::optional<fs::path> user_install_base() {
  if (auto local = platform::known_folder(platform::KnownFolder::local_app_data)) return local;
  return platform::known_folder(platform::KnownFolder::profile);
}

// With no base folder known the relative path is returned as it is, and so depends on the
// program's current folder.
fs::path under_install_base(const fs::path& relative) {
  const auto base = user_install_base();
  return base ? *base / relative : relative;
}

// A variable's value as a path, when it is set and valid Unicode.
std::optional<fs::path> env_path(std::string_view name) {
  const auto value = platform::env_get(name);
  if (!value || !utf8::is_valid(*value)) return std::nullopt;
  auto path = path_from_text(*value);
  if (!path) return std::nullopt;
  return *path;
}

// Path order: component by component, each compared byte by byte.
bool path_less(const fs::path& a, const fs::path& b) {
  // The entries compared here share the Java root, so the folder name decides. The order is
  // textual, not numeric: "jdk-17.0.12+7" comes before "jdk-17.0.9+9", because "1" is less than
  // "9".
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](const fs::path& x, const fs::path& y) { return x.native() < y.native(); });
}

bool holds_program(const fs::path& folder, std::string_view windows_name) {
  return platform::is_startable_file(folder / "bin" / path_from_name(executable_name(windows_name)));
}

}  // namespace

bool is_jdk_folder(const fs::path& folder) {
  // "lib/modules" came with Java 9, so a Java 8 JDK does not pass.
  return is_existing_file(folder / "release") && is_existing_file(folder / "lib" / "modules") &&
         holds_program(folder, "java.exe") && holds_program(folder, "javac.exe");
}

bool is_android_studio_folder(const fs::path& folder) {
  return (is_existing_folder(folder / "jbr") || is_existing_folder(folder / "jre")) &&
         is_existing_folder(folder / "bin");
}

bool is_android_sdk_folder(const fs::path& folder) {
  return is_existing_folder(folder / "platform-tools") || is_existing_folder(folder / "build-tools");
}

fs::path java_install_root() { return under_install_base(fs::path("Programs") / "Java"); }

fs::path default_android_sdk_dir() { return under_install_base(fs::path("Android") / "Sdk"); }

std::vector<fs::path> find_installed_jdks() {
  std::vector<fs::path> jdks;
  std::error_code error;
  fs::directory_iterator entries(java_install_root(), error);
  // A Java root that does not exist yet ends here with an empty list.
  if (error) return jdks;
  // increment reports through the error code where ++ would throw; entries gathered before an
  // error are still returned.
  for (auto it = entries; it != fs::directory_iterator(); it.increment(error)) {
    if (error) break;
    if (is_existing_folder(it->path() / "bin")) jdks.push_back(it->path());
  }
  std::ranges::sort(jdks, path_less);
  return jdks;
}

std::expected<fs::path, std::string> find_keytool() {
  const fs::path keytool = path_from_name(executable_name("keytool.exe"));
  std::vector<fs::path> candidates;
  if (auto java_home = env_path("JAVA_HOME")) candidates.push_back(*java_home / "bin" / keytool);
  const auto jdks = find_installed_jdks();
  // Walks backwards, so the last JDK in path order is tried first.
  for (auto it = jdks.rbegin(); it != jdks.rend(); ++it) candidates.push_back(*it / "bin" / keytool);
  const fs::path program_files = platform::windows_root() / "Program Files";
  for (const fs::path& studio : {program_files / "Android" / "Android Studio", program_files / "Android Studio"}) {
    // Newer Android Studio versions name their runtime "jbr", older ones "jre", so the newer name
    // is tried first in each folder.
    for (const char* runtime : {"jbr", "jre"}) candidates.push_back(studio / path_from_name(runtime) / "bin" / keytool);
  }
  if (auto on_path = find_executable("keytool")) candidates.push_back(*on_path);

  // A JAVA_HOME pointing to a removed JDK fails this test and the search goes on.
  for (const fs::path& candidate : candidates) {
    if (is_existing_file(candidate)) return candidate;
  }
  return std::unexpected(std::string("未找到 keytool，请安装 JDK 或 Android Studio"));
}

std::optional<fs::path> find_android_sdk() {
  std::vector<fs::path> candidates;
  if (auto home = env_path("ANDROID_HOME")) candidates.push_back(*home);
  if (auto root = env_path("ANDROID_SDK_ROOT")) candidates.push_back(*root);
  candidates.push_back(default_android_sdk_dir());
  const auto profile = platform::known_folder(platform::KnownFolder::profile);
  const fs::path android_sdk = fs::path("Android") / "Sdk";
  // Differs from the default folder only when local application data is known; otherwise the same
  // path is tested twice, with the same result.
  candidates.push_back(profile ? *profile / android_sdk : android_sdk);

  for (const fs::path& candidate : candidates) {
    if (is_android_sdk_folder(candidate)) return candidate;
  }
  return std::nullopt;
}

}  // namespace ks
