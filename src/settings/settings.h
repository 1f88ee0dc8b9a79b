#pragma once
// The user's settings: one JSON file, settings.json, read afresh by every
// operation and rewritten whole by every change. The AI service key lives in
// the credential store, never in the file (settings/protected_record_file.h
// holds the reading rules, the locking and the key's handling).
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "util/record.h"

namespace ks {

struct AiSettings {
  std::string provider = "deepseek";
  std::string apiKey;
  std::string baseUrl;
  std::string model;

  static constexpr std::string_view record_name = "AiSettings";
  static constexpr auto fields =
      std::tuple{field("provider", &AiSettings::provider), field("apiKey", &AiSettings::apiKey),
                 field("baseUrl", &AiSettings::baseUrl), field("model", &AiSettings::model)};
};

struct RemoteMac {
  std::string host;
  std::string user;
  std::uint16_t port = 0;  // 0 means 22 where it is used

  static constexpr std::string_view record_name = "RemoteMac";
  static constexpr auto fields =
      std::tuple{field("host", &RemoteMac::host), field("user", &RemoteMac::user), field("port", &RemoteMac::port)};
};

struct Settings {
  std::string flutterPath;
  std::string outputDir;
  std::vector<std::string> recentProjects;   // most recent first, at most kMaxRecentProjects
  std::map<std::string, Json> projectPrefs;  // the interface's own values, stored as received
  AiSettings ai;
  RemoteMac remote;

  static constexpr std::string_view record_name = "Settings";
  static constexpr auto fields = std::tuple{field("flutterPath", &Settings::flutterPath),
                                            field("outputDir", &Settings::outputDir),
                                            field("recentProjects", &Settings::recentProjects),
                                            field("projectPrefs", &Settings::projectPrefs),
                                            field("ai", &Settings::ai),
                                            field("remote", &Settings::remote)};
};

// The settings every project shares, as the Settings page edits them: all of
// Settings but the recent list and the projects' preferences.
struct GlobalSettings {
  std::string flutterPath;
  std::string outputDir;
  AiSettings ai;
  RemoteMac remote;

  static constexpr std::string_view record_name = "GlobalSettings";
  static constexpr auto fields =
      std::tuple{field("flutterPath", &GlobalSettings::flutterPath), field("outputDir", &GlobalSettings::outputDir),
                 field("ai", &GlobalSettings::ai), field("remote", &GlobalSettings::remote)};
};

inline constexpr std::size_t kMaxRecentProjects = 12;

// The credential that holds the AI service key.
inline constexpr std::string_view kAiKeyCredential = "ks-builder/ai-api-key";

// What the user is told, followed by the copy's path, when a settings file
// that could not be read was kept aside before a change wrote over it.
inline constexpr std::string_view kKeptSettingsNotice =
    "设置文件无法读取（内容已损坏或含有不合规则的值），已改用默认设置保存。原文件已原样保留为:\n";

// <roaming application data>/ks-builder/settings.json, or the same under the
// temporary folder when there is no roaming folder.
std::filesystem::path settings_file_path();

// The stored settings with the AI key from the credential store. Never fails:
// a missing, unreadable or malformed file gives the defaults as a whole. A
// key found in the file in clear text is moved into the credential store.
Settings load_settings();

// Stores the whole record: the key into the credential store, the file with
// an empty key. A file there that could not be read is first kept aside
// beside itself (settings/protected_record_file.h), and the notice that says
// so waits for take_kept_settings_notice. Messages: "序列化设置失败: …",
// "保存 AI 密钥失败: …", "设置文件无法读取，另存原文件失败，设置未保存: …"
// and those of write_file. update_settings, change_global_settings and
// add_recent_project write the same way.
std::expected<void, std::string> save_settings(const Settings& settings);

// The notice (kKeptSettingsNotice and the copy's path) of the latest settings
// file kept aside by a change of this process, once; nothing when none is
// waiting.
std::optional<std::string> take_kept_settings_notice();

// Loads, changes and saves as one step: no other change of the settings,
// made by this process or another, can come between the load and the save.
std::expected<void, std::string> update_settings(const std::function<void(Settings&)>& change);

// Stores, as one step, each field `after` changes from `before` (the values
// the page showed), leaving every other field as it is stored now, the AI key
// included. Answers false, writing nothing, when a field changed here holds
// a third value in the store, written meanwhile elsewhere. Messages: those of
// save_settings.
std::expected<bool, std::string> change_global_settings(const GlobalSettings& before, const GlobalSettings& after);

// Puts the project folder at the front of the recent list, in the spelling
// given, in place of every entry naming the same folder as the system
// compares folders (platform::folder_key); at most kMaxRecentProjects. A
// failed save is ignored.
void add_recent_project(const std::string& path);

}  // namespace ks
