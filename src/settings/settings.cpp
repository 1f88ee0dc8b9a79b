#include "settings/settings.h"

#include <algorithm>
#include <mutex>
#include <optional>

#include "platform/credentials.h"
#include "platform/known_folders.h"
#include "util/error_text.h"
#include "util/files.h"
#include "util/path_text.h"
#include "util/utf8.h"

namespace ks {
namespace {

// Every load, change and save of the settings in this process runs under this
// lock, so that two changes made at the same time cannot undo each other.
std::mutex& settings_mutex() {
  static std::mutex mutex;
  return mutex;
}

// Set after the credential store failed to answer a read: the key handed out
// then was empty although a stored key may exist, so an empty key coming
// back must not delete it. Guarded by settings_mutex(). Cleared only once
// the stored key is known again: a key was written, or none is stored.
bool ai_key_unknown = false;

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// The file must be UTF-8 text holding one JSON value that fits Settings;
// anything else counts as no file at all.
std::optional<Settings> read_settings_file() {
  const auto bytes = read_file(settings_file_path());
  if (!bytes || !utf8::is_valid(*bytes) || bytes->starts_with(kUtf8ByteOrderMark)) return std::nullopt;
  auto settings = read_value_from_text<Settings>(*bytes);
  if (!settings) return std::nullopt;
  return std::move(*settings);
}

std::expected<void, std::string> store_ai_key(const std::string& key) {
  auto& store = platform::credential_store();
  if (!key.empty()) {
    if (auto written = store.write(kAiKeyCredential, key); !written) {
      return std::unexpected(error_context("保存 AI 密钥失败", written.error()));
    }
    ai_key_unknown = false;
    return {};
  }
  if (ai_key_unknown) return {};
  if (auto removed = store.remove(kAiKeyCredential); !removed) {
    return std::unexpected(error_context("保存 AI 密钥失败", removed.error()));
  }
  return {};
}

// The file is serialised before the credential is touched, so that a record
// that cannot be written leaves both as they were.
std::expected<void, std::string> save_locked(const Settings& settings) {
  Settings file_form = settings;
  file_form.ai.apiKey.clear();
  const auto text = to_pretty_json(write_value(file_form));
  if (!text) return std::unexpected(error_context("序列化设置失败", text.error()));
  if (auto stored = store_ai_key(settings.ai.apiKey); !stored) return stored;
  return write_file(settings_file_path(), *text);
}

void fill_ai_key_from_store(Settings& settings) {
  const auto stored = platform::credential_store().read(kAiKeyCredential);
  if (!stored) {
    ai_key_unknown = true;
    return;
  }
  if (!*stored) {
    ai_key_unknown = false;
    return;
  }
  settings.ai.apiKey = **stored;
}

Settings load_locked() {
  Settings settings = read_settings_file().value_or(Settings{});
  if (!settings.ai.apiKey.empty()) {
    // A key kept in clear text by hand or by an older version: move it into
    // the credential store. On failure the file keeps it and the next load
    // tries again.
    (void)save_locked(settings);
    return settings;
  }
  fill_ai_key_from_store(settings);
  return settings;
}

}  // namespace

std::filesystem::path settings_file_path() {
  const auto base = platform::known_folder(platform::KnownFolder::roaming_app_data);
  return base.value_or(platform::temp_folder()) / "ks-builder" / "settings.json";
}

Settings load_settings() {
  std::lock_guard lock(settings_mutex());
  return load_locked();
}

std::expected<void, std::string> save_settings(const Settings& settings) {
  std::lock_guard lock(settings_mutex());
  return save_locked(settings);
}

std::expected<void, std::string> update_settings(const std::function<void(Settings&)>& change) {
  std::lock_guard lock(settings_mutex());
  Settings settings = load_locked();
  change(settings);
  return save_locked(settings);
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
