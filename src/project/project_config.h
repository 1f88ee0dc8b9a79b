#pragma once
// Saving the identity values of the application-info page into every
// platform's files of a Flutter project.
#include <expected>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "util/record.h"

namespace ks {

// An empty field means "leave this value unchanged".
struct ConfigUpdate {
  std::string appName;
  std::string versionName;
  std::string buildNumber;
  std::string androidApplicationId;
  std::string iosBundleId;
  std::string iosTeamId;
  std::string macosBundleId;
  std::string windowsBinaryName;
  std::string companyName;
  std::string copyright;
  static constexpr std::string_view record_name = "ConfigUpdate";
  static constexpr auto fields = std::tuple{field("appName", &ConfigUpdate::appName),
                                            field("versionName", &ConfigUpdate::versionName),
                                            field("buildNumber", &ConfigUpdate::buildNumber),
                                            field("androidApplicationId", &ConfigUpdate::androidApplicationId),
                                            field("iosBundleId", &ConfigUpdate::iosBundleId),
                                            field("iosTeamId", &ConfigUpdate::iosTeamId),
                                            field("macosBundleId", &ConfigUpdate::macosBundleId),
                                            field("windowsBinaryName", &ConfigUpdate::windowsBinaryName),
                                            field("companyName", &ConfigUpdate::companyName),
                                            field("copyright", &ConfigUpdate::copyright)};
};

// One line of save_project_config's reply: the change as the user reads it,
// and whether it only says that a name was kept because its file takes it
// from the build settings (nothing was written for it then).
struct ConfigChange {
  std::string text;
  bool kept = false;
  static constexpr std::string_view record_name = "ConfigChange";
  static constexpr auto fields = std::tuple{field("text", &ConfigChange::text), field("kept", &ConfigChange::kept)};
};

// The first rule the update breaks, as its message; nothing is read.
std::expected<void, std::string> check_config_update(const ConfigUpdate& update);

// Checks the update, takes the project's lock (project_lock.h), loads the
// project (without touching the recent list), works out every edit in their
// fixed order and writes the edited files (write_edits). Result: the change
// lines, or the first message. A file that would lead out of the project
// refuses the save before anything is written; only a write that fails
// midway (a full disk) leaves the files written before it with their new text.
std::expected<std::vector<ConfigChange>, std::string> save_project_config(std::string_view path,
                                                                          const ConfigUpdate& update);

}  // namespace ks
