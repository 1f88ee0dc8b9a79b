#include "settings/settings.h"

#include <algorithm>

#include "platform/known_folders.h"
#include "settings/protected_record_file.h"

namespace ks {
namespace {

ProtectedRecordFile<Settings>& settings_file() {
  static ProtectedRecordFile<Settings> file(
      ProtectedFileSpec{.path = settings_file_path,
                        .credential = kAiKeyCredential,
                        .serialise_failure = "序列化设置失败",
                        .credential_failure = "保存 AI 密钥失败",
                        .secret_without_file = true},
      [](Settings& settings) -> std::string& { return settings.ai.apiKey; });
  return file;
}

}  // namespace

std::filesystem::path settings_file_path() {
  const auto base = platform::known_folder(platform::KnownFolder::roaming_app_data);
  return base.value_or(platform::temp_folder()) / "ks-builder" / "settings.json";
}

Settings load_settings() { return settings_file().load(); }

std::expected<void, std::string> save_settings(const Settings& settings) { return settings_file().save(settings); }

std::expected<void, std::string> update_settings(const std::function<void(Settings&)>& change) {
  return settings_file().update(change);
}

void add_recent_project(const std::string& path) {
  (void)update_settings([&](Settings& settings) {
    auto& recent = settings.recentProjects;
    std::erase(recent, path);
    recent.insert(recent.begin(), path);
    if (recent.size() > kMaxRecentProjects) recent.resize(kMaxRecentProjects);
  });
}

}  // namespace ks
