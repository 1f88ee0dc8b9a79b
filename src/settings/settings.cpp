#include "settings/settings.h"

#include <algorithm>

#include "platform/folder_identity.h"
#include "platform/known_folders.h"
#include "settings/protected_record_file.h"
#include "util/path_text.h"

namespace ks {
namespace {

ProtectedRecordFile<Settings>& settings_file() {
  static ProtectedRecordFile<Settings> file(
      ProtectedFileSpec{.path = settings_file_path,
                        .credential = kAiKeyCredential,
                        .serialise_failure = "序列化设置失败",
                        .credential_failure = "保存 AI 密钥失败",
                        .secret_without_file = true,
                        .kept_notice = kKeptSettingsNotice,
                        .keep_failure = "设置文件无法读取，另存原文件失败，设置未保存"},
      [](Settings& settings) -> std::string& { return settings.ai.apiKey; });
  return file;
}

// Whether two folder texts name one folder as the system compares folders,
// a link and the folder it leads to included; a text that is no path matches
// only itself.
bool same_project_folder(const std::string& a, const std::string& b) {
  if (a == b) return true;
  const auto path_a = path_from_text(a);
  const auto path_b = path_from_text(b);
  return path_a && path_b && platform::final_folder_key(*path_a) == platform::final_folder_key(*path_b);
}

GlobalSettings global_part(const Settings& settings) {
  return {.flutterPath = settings.flutterPath,
          .outputDir = settings.outputDir,
          .ai = settings.ai,
          .remote = settings.remote};
}

// Copies into `stored` every leaf that `after` changes from `before`; false,
// with `stored` as it may then be half changed, when such a leaf holds a
// third value in `stored`. The three have one shape, that of one record.
bool take_changes(Json& stored, const Json& before, const Json& after) {
  if (after.is_object()) {
    for (const auto& [key, value] : after.items()) {
      if (!take_changes(stored[key], before.at(key), value)) return false;
    }
    return true;
  }
  if (after == before || stored == after) return true;
  if (stored != before) return false;
  stored = after;
  return true;
}

}  // namespace

std::filesystem::path settings_file_path() {
  auto base = platform::known_folder(platform::KnownFolder::roaming_app_data);
  if (!base) base = platform::temp_folder().value_or(std::filesystem::path());
  return *base / "ks-builder" / "settings.json";
}

Settings load_settings() { return settings_file().load(); }

std::expected<void, std::string> save_settings(const Settings& settings) { return settings_file().save(settings); }

std::optional<std::string> take_kept_settings_notice() { return settings_file().take_kept_notice(); }

std::expected<void, std::string> update_settings(const std::function<void(Settings&)>& change) {
  return settings_file().update(change);
}

std::expected<bool, std::string> change_global_settings(const GlobalSettings& before, const GlobalSettings& after) {
  return settings_file().update_if([&](Settings& settings) {
    Json merged = write_value(global_part(settings));
    if (!take_changes(merged, write_value(before), write_value(after))) return false;
    auto changed = read_value<GlobalSettings>(merged);
    if (!changed) return false;
    settings.flutterPath = std::move(changed->flutterPath);
    settings.outputDir = std::move(changed->outputDir);
    settings.ai = std::move(changed->ai);
    settings.remote = std::move(changed->remote);
    return true;
  });
}

void add_recent_project(const std::string& path) {
  (void)update_settings([&](Settings& settings) {
    auto& recent = settings.recentProjects;
    std::erase_if(recent, [&](const std::string& entry) { return same_project_folder(entry, path); });
    recent.insert(recent.begin(), path);
    if (recent.size() > kMaxRecentProjects) recent.resize(kMaxRecentProjects);
  });
}

}  // namespace ks
