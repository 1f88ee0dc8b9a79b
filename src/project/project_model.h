#pragma once
// The Flutter project model: one project folder read into `ProjectInfo`, and
// the small readers of project files that other areas reuse. Reading never
// changes a project file.
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "project/key_properties.h"  // read_key_properties, for the signing readers
#include "util/record.h"

namespace ks {

struct AndroidSigning {
  // The properties file the release build loads its signing values from,
  // relative to the project ("android/key.properties" unless Gradle names another).
  std::string keyPropertiesFile;
  bool keyProperties = false;
  bool gradlePatched = false;
  // The release build takes the release signing only while the properties
  // file exists and the debug signing otherwise (`if (….exists())` or its
  // `? :` form), so without the file Gradle signs it with the debug key.
  bool debugFallback = false;
  std::string storeFile;
  bool storeFileExists = false;
  std::string keyAlias;
  static constexpr std::string_view record_name = "AndroidSigning";
  static constexpr auto fields = std::tuple{field("keyPropertiesFile", &AndroidSigning::keyPropertiesFile),
                                            field("keyProperties", &AndroidSigning::keyProperties),
                                            field("gradlePatched", &AndroidSigning::gradlePatched),
                                            field("debugFallback", &AndroidSigning::debugFallback),
                                            field("storeFile", &AndroidSigning::storeFile),
                                            field("storeFileExists", &AndroidSigning::storeFileExists),
                                            field("keyAlias", &AndroidSigning::keyAlias)};
};

struct AndroidInfo {
  std::string applicationId;
  std::string namespace_;
  std::string label;
  std::string gradleFile;
  bool kotlinDsl = false;
  // The launcher icon has an adaptive form (mipmap-anydpi-v26/ic_launcher.xml).
  bool adaptiveIcon = false;
  AndroidSigning signing;
  static constexpr std::string_view record_name = "AndroidInfo";
  static constexpr auto fields = std::tuple{field("applicationId", &AndroidInfo::applicationId),
                                            field("namespace", &AndroidInfo::namespace_),
                                            field("label", &AndroidInfo::label),
                                            field("gradleFile", &AndroidInfo::gradleFile),
                                            field("kotlinDsl", &AndroidInfo::kotlinDsl),
                                            field("adaptiveIcon", &AndroidInfo::adaptiveIcon),
                                            field("signing", &AndroidInfo::signing)};
};

struct IosInfo {
  std::string bundleId;
  std::string displayName;
  std::string teamId;
  static constexpr std::string_view record_name = "IosInfo";
  static constexpr auto fields =
      std::tuple{field("bundleId", &IosInfo::bundleId), field("displayName", &IosInfo::displayName),
                 field("teamId", &IosInfo::teamId)};
};

struct MacosInfo {
  std::string bundleId;
  std::string productName;
  std::string copyright;
  static constexpr std::string_view record_name = "MacosInfo";
  static constexpr auto fields =
      std::tuple{field("bundleId", &MacosInfo::bundleId), field("productName", &MacosInfo::productName),
                 field("copyright", &MacosInfo::copyright)};
};

struct WindowsInfo {
  std::string binaryName;
  std::string windowTitle;
  std::string productName;
  std::string companyName;
  std::string copyright;
  static constexpr std::string_view record_name = "WindowsInfo";
  static constexpr auto fields =
      std::tuple{field("binaryName", &WindowsInfo::binaryName), field("windowTitle", &WindowsInfo::windowTitle),
                 field("productName", &WindowsInfo::productName), field("companyName", &WindowsInfo::companyName),
                 field("copyright", &WindowsInfo::copyright)};
};

// A place in the project's files that a save writes a fanned-out field into
// (the application name, the copyright, the Windows executable name), with
// the value it holds now, so that the page can say which of them differ from
// the value it shows and would be replaced by a save of that field.
struct FieldPlace {
  std::string field;  // the ConfigUpdate field: "appName", "copyright" or "windowsBinaryName"
  std::string place;  // as the save's change lines name it (identity_places.h)
  std::string value;
  static constexpr std::string_view record_name = "FieldPlace";
  // ks::field: the member `field` hides the record helper here.
  static constexpr auto fields =
      std::tuple{ks::field("field", &FieldPlace::field), ks::field("place", &FieldPlace::place),
                 ks::field("value", &FieldPlace::value)};
};

struct ProjectInfo {
  std::string path;
  std::string pubName;
  std::string description;
  std::string versionName;
  std::string buildNumber;
  std::string appName;
  std::vector<std::string> platforms;
  std::optional<AndroidInfo> android;
  std::optional<IosInfo> ios;
  std::optional<MacosInfo> macos;
  std::optional<WindowsInfo> windows;
  std::optional<std::string> icon;
  // Every place a save of a fanned-out field writes that holds a value now; a
  // name taken from the build settings, which a save leaves alone, is not one.
  std::vector<FieldPlace> fieldPlaces;
  // The places whose application name a flavour fills from the build settings
  // (`${appName}`, `$(FLAVOR_APP_NAME)`), with that text: a save keeps them.
  std::vector<FieldPlace> namesFromBuildSettings;
  static constexpr std::string_view record_name = "ProjectInfo";
  static constexpr auto fields = std::tuple{field("path", &ProjectInfo::path),
                                            field("pubName", &ProjectInfo::pubName),
                                            field("description", &ProjectInfo::description),
                                            field("versionName", &ProjectInfo::versionName),
                                            field("buildNumber", &ProjectInfo::buildNumber),
                                            field("appName", &ProjectInfo::appName),
                                            field("platforms", &ProjectInfo::platforms),
                                            field("android", &ProjectInfo::android),
                                            field("ios", &ProjectInfo::ios),
                                            field("macos", &ProjectInfo::macos),
                                            field("windows", &ProjectInfo::windows),
                                            field("icon", &ProjectInfo::icon),
                                            field("fieldPlaces", &ProjectInfo::fieldPlaces),
                                            field("namesFromBuildSettings", &ProjectInfo::namesFromBuildSettings)};
};

struct PubspecInfo {
  std::string name;
  std::string versionName;
  std::string buildNumber;
};

struct GradleFile {
  std::filesystem::path path;
  bool kotlinDsl = false;
};

// The file, directly in the project folder, that makes a folder a Flutter project.
inline constexpr std::string_view kPubspecFile = "pubspec.yaml";

// Message when a folder holds no pubspec.yaml (or it is a folder).
inline constexpr std::string_view kNotFlutterProjectMessage = "所选目录不是 Flutter 项目（未找到 pubspec.yaml）";

// The whole file when it exists, can be read and is valid UTF-8 (a leading
// byte-order mark is kept); nothing otherwise.
std::optional<std::string> read_utf8_file(const std::filesystem::path& path);
// The same, or "读取失败 " + path + ": " + the system's error text.
std::expected<std::string, std::string> read_utf8_text(const std::filesystem::path& path);

// The folder's pubspec name and version. Messages: kNotFlutterProjectMessage,
// or "读取失败 " + path + ": " + the system's error text.
std::expected<PubspecInfo, std::string> read_pubspec(const std::filesystem::path& project);

// android/app/build.gradle.kts (Kotlin) when it is a file, else
// android/app/build.gradle, else nothing.
std::optional<GradleFile> find_gradle_file(const std::filesystem::path& project);

// The application's android:label in AndroidManifest.xml as written there;
// empty when there is none.
std::string read_manifest_label(const std::filesystem::path& project);

// NAME of a label of the form "@string/NAME"; nothing for a literal label.
std::optional<std::string_view> string_resource_name(std::string_view label);

// An absolute keystore path as it is; any other joined to android/app.
std::filesystem::path resolve_store_file(const std::filesystem::path& project, std::string_view store_file);

// The project folder read afresh. `path` is kept in the record as given.
std::expected<ProjectInfo, std::string> load_project(std::string_view path);

}  // namespace ks
