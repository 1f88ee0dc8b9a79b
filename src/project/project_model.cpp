/*
 * Loads a Flutter project folder into one ProjectInfo, mostly by matching regular expressions
 * against a few known files; nothing is written. load_project starts with the pubspec, the one
 * file whose absence or bad text fails the load, then asks one reader per platform. Each reader
 * hangs on one file (the app module's Gradle script, project.pbxproj, AppInfo.xcconfig,
 * CMakeLists.txt) and returns nothing without it, while a missing secondary file only leaves
 * fields empty. Choosing the application name and listing the field places use the readers'
 * results, so they run after them. Saving uses some of the same helpers, so both sides look at the
 * same files.
 */
#include "project/project_model.h"

#include <algorithm>
#include <array>
#include <system_error>

#include "project/identity_places.h"
#include "project/identity_text.h"
#include "project/pub_manifest.h"
#include "util/error_text.h"
#include "util/files.h"
#include "util/image_data_url.h"
#include "util/path_name.h"
#include "util/path_text.h"
#include "util/regex.h"
#include "util/relative_path.h"
#include "util/utf8.h"
#include "util/xml_escape.h"

namespace fs = std::filesystem;

namespace ks {
namespace {

constexpr std::array kPlatformDirs{"android", "ios", "macos", "windows", "linux", "web"};

// In order of preference: read_icon stops at the first one that exists.
constexpr std::array kIconCandidates{
    "ios/Runner/Assets.xcassets/AppIcon.appiconset/Icon-App-1024x1024@1x.png",
    "macos/Runner/Assets.xcassets/AppIcon.appiconset/app_icon_1024.png",
    "android/app/src/main/res/mipmap-xxxhdpi/ic_launcher.png",
    "web/icons/Icon-512.png",
};

// No match and an empty captured value both come back as the empty text, so callers cannot tell
// them apart.
std::string capture(const rx::Regex& regex, std::string_view text) {
  return rx::regex_capture(regex, text).value_or("");
}

// Bytes that are not valid UTF-8 count as a read error, so the regular expressions and the reply
// never see broken text from here.
std::expected<std::string, std::error_code> read_utf8_or_error(const fs::path& path) {
  auto bytes = read_file(path);
  if (!bytes) return bytes;
  if (!utf8::is_valid(*bytes)) return std::unexpected(std::make_error_code(std::errc::illegal_byte_sequence));
  return bytes;
}

// A pubspec that is missing or not a regular file means "not a Flutter project"; one that exists
// but cannot be read gives the read error instead.
std::expected<std::string, std::string> read_pubspec_text(const fs::path& project) {
  const fs::path pubspec = project / path_from_name(kPubspecFile);
  std::error_code ec;
  if (!fs::is_regular_file(pubspec, ec)) return std::unexpected(std::string(kNotFlutterProjectMessage));
  return read_utf8_text(pubspec);
}

// The version is split at its first "+"; without one the build number is "1".
PubspecInfo pubspec_info(const Pubspec& pubspec) {
  // "2.3.0+45" gives "2.3.0" and "45"; "1.0+2+3" gives "1.0" and "2+3". Without a "+", substr(0,
  // npos) keeps the whole text as the version name.
  const std::string version = pubspec.version.empty() ? "1.0.0+1" : pubspec.version;
  const auto plus = version.find('+');
  return PubspecInfo{.name = pubspec.name,
                     .versionName = version.substr(0, plus),
                     .buildNumber = plus == std::string::npos ? "1" : version.substr(plus + 1)};
}

// Strips every quote of either kind from both ends, paired or not: "'hi'" inside double quotes
// becomes hi. Quotes within the text stay.
std::string strip_quotes(std::string_view text) {
  const auto is_quote = [](char c) { return c == '"' || c == '\''; };
  while (!text.empty() && is_quote(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_quote(text.back())) text.remove_suffix(1);
  return std::string(text);
}

std::string read_or_empty(const fs::path& path) { return read_utf8_file(path).value_or(""); }

// Whether the release signing is chosen only while a file exists, the debug
// signing otherwise: `if (f.exists()) { signingConfig … release } else {
// signingConfig … debug }`, Kotlin's `signingConfig = if (f.exists()) … else
// …` and Groovy's `signingConfig f.exists() ? … : …`.
bool release_signing_falls_back_to_debug(std::string_view gradle_text) {
  // Braces and the inner signingConfig are optional, so one pattern covers both the block form and
  // Kotlin's if expression. The release branch has to come first; the reverse order does not
  // match.
  static const auto if_else = rx::Regex::fixed(
      R"re(if\s*\(\s*[\w.]+\.exists\(\)\s*\)\s*\{?\s*(signingConfig\s*=?\s*)?)re"
      R"re(signingConfigs\.(getByName\("release"\)|release)\s*\}?\s*else\s*\{?\s*(signingConfig\s*=?\s*)?)re"
      R"re(signingConfigs\.(getByName\("debug"\)|debug))re");
  static const auto choice =
      rx::Regex::fixed(R"re([\w.]+\.exists\(\)\s*\?\s*signingConfigs\.(getByName\("release"\)|release)\s*:\s*)re"
                       R"re(signingConfigs\.(getByName\("debug"\)|debug))re");
  return if_else.matches(gradle_text) || choice.matches(gradle_text);
}

AndroidSigning read_signing(const fs::path& project, std::string_view gradle_text) {
  // Matches only where signingConfigs follows signingConfig directly. A ternary or an if
  // expression puts its condition between the two, which is why the fallback test is asked as well
  // below.
  static const auto release_signing =
      rx::Regex::fixed(R"re(signingConfig\s*=?\s*signingConfigs\.(getByName\("release"\)|release))re");
  AndroidSigning signing{.keyPropertiesFile = gradle_key_properties_file(gradle_text, project)};
  const std::string_view file = signing.keyPropertiesFile;
  // Only the last part of the path is looked for, since a script may build the folder from a
  // variable: "android/key.properties" gives "key.properties". Without a slash, npos + 1 is 0 and
  // the whole name is kept. The view points into signing.keyPropertiesFile, so that field must not
  // change while it is in use.
  const std::string_view loaded_name = file.substr(file.rfind('/') + 1);
  const bool falls_back = release_signing_falls_back_to_debug(gradle_text);
  // gradle_key_properties_file answers with the default name even for a script that loads no
  // properties file, so the name must also occur in the text before the script counts as patched.
  signing.gradlePatched =
      gradle_text.find(loaded_name) != std::string_view::npos && (falls_back || release_signing.matches(gradle_text));
  signing.debugFallback = signing.gradlePatched && falls_back;
  const auto properties = read_key_properties(project);
  // Without a readable properties file the result still tells what the Gradle script does;
  // keyProperties and the store fields keep their defaults.
  if (!properties) return signing;
  signing.keyProperties = true;
  // Only the alias and the store path are taken from the map; the passwords in it are not copied
  // into the result.
  if (const auto alias = properties->find("keyAlias"); alias != properties->end()) signing.keyAlias = alias->second;
  if (const auto store = properties->find("storeFile"); store != properties->end()) {
    const fs::path resolved = resolve_store_file(project, store->second);
    std::error_code ec;
    signing.storeFileExists = fs::is_regular_file(resolved, ec);
    signing.storeFile = display_path(resolved);
  }
  return signing;
}

// The manifest's application label; a "@string/" reference resolved through
// strings.xml (an unresolved one gives the empty text).
std::string read_android_label(const fs::path& project) {
  const std::string label = read_manifest_label(project);
  const auto name = string_resource_name(label);
  // Only a literal label is finished here. The raw text was tested for a reference first, as the
  // manifest writes it.
  if (!name) return xml_unescape(label);
  // The name comes from the project, so it is escaped to match literally: a "." in it must not
  // match any character. "[^>]*" allows further attributes after the name, such as
  // translatable="false".
  const auto resource = rx::Regex::compile("<string name=\"" + rx::escape(*name) + "\"[^>]*>(.*?)</string>");
  if (!resource) return "";
  const std::string strings = read_or_empty(project / "android/app/src/main/res/values/strings.xml");
  // The XML entities are the outer layer of the text, so they are undone before Android's own
  // escapes.
  return unescape_android_string(xml_unescape(capture(*resource, strings)));
}

std::optional<AndroidInfo> read_android(const fs::path& project) {
  static const auto application_id = rx::Regex::fixed(R"re(applicationId\s*=?\s*["']([^"']+)["'])re");
  static const auto name_space = rx::Regex::fixed(R"re(namespace\s*=?\s*["']([^"']+)["'])re");
  const auto gradle = find_gradle_file(project);
  // An android folder without an app Gradle script gives no AndroidInfo, although the platform
  // list still names android.
  if (!gradle) return std::nullopt;
  // A script that exists but cannot be read counts as empty text: the AndroidInfo is still made,
  // with an empty applicationId and namespace.
  const std::string gradle_text = read_or_empty(gradle->path);
  std::error_code ec;
  return AndroidInfo{
      .applicationId = capture(application_id, gradle_text),
      .namespace_ = capture(name_space, gradle_text),
      .label = read_android_label(project),
      .gradleFile = to_slash(project, gradle->path),
      .kotlinDsl = gradle->kotlinDsl,
      .adaptiveIcon = fs::exists(project / "android/app/src/main/res/mipmap-anydpi-v26/ic_launcher.xml", ec),
      .signing = read_signing(project, gradle_text),
  };
}

// True when id is base plus a dot and at least one more character: "com.acme.app.dev" extends
// "com.acme.app", but "com.acme.apple" and "com.acme.app." do not. The length test comes first and
// keeps the index in range.
bool extends_id(std::string_view id, std::string_view base) {
  return id.size() > base.size() + 1 && id.starts_with(base) && id[base.size()] == '.';
}

// The application's id is the first that is not a test target's (those end in
// "Tests"). When that one extends other ids of the file, it may be an app
// extension's (whose id extends the application's, and whose configurations
// may come first) or one configuration's variant ("<app id>.dev"): the
// longest id it extends is taken instead, unless the test target's id names
// the first id as its host and not that one ("com.acme.app.RunnerTests"
// beside an unrelated "com.acme"). No other id is ever taken.
std::string application_bundle_id(const std::vector<std::string_view>& ids) {
  const auto is_test = [](std::string_view id) { return id.ends_with("Tests"); };
  // An id hosts tests when a test id adds exactly one part to it. "com.acme.app.RunnerTests" makes
  // "com.acme.app" a host but not "com.acme", because the search that starts after the joining dot
  // finds another one.
  const auto hosts_tests = [&](std::string_view id) {
    return std::ranges::any_of(ids, [&](std::string_view test) {
      return is_test(test) && extends_id(test, id) && test.find('.', id.size() + 1) == std::string_view::npos;
    });
  };
  const auto first = std::ranges::find_if_not(ids, is_test);
  if (first == ids.end()) return "";
  std::optional<std::string_view> base;
  // With "com.acme.app.share", "com.acme.app" and "com.acme.app.RunnerTests" in that order, first
  // is the share id and base becomes "com.acme.app". The share id hosts no tests, so base is
  // returned.
  for (const std::string_view id : ids) {
    if (!is_test(id) && extends_id(*first, id) && (!base || id.size() > base->size())) base = id;
  }
  if (!base || (hosts_tests(*first) && !hosts_tests(*base))) return std::string(*first);
  return std::string(*base);
}

std::optional<IosInfo> read_ios(const fs::path& project) {
  static const auto display_name = rx::Regex::fixed(R"re(<key>CFBundleDisplayName</key>\s*<string>(.*?)</string>)re");
  // The quotes are optional, and at least one character is required, so an empty team entry is
  // passed over in favour of a later one that is set.
  static const auto team_id = rx::Regex::fixed(R"re(DEVELOPMENT_TEAM = "?([A-Z0-9]+)"?;)re");
  const auto pbxproj = read_utf8_file(project / "ios/Runner.xcodeproj/project.pbxproj");
  if (!pbxproj) return std::nullopt;
  // The ids are views into the project file's text, which therefore has to outlive this call;
  // application_bundle_id returns a copy.
  IosInfo info{.bundleId = application_bundle_id(pbxproj_bundle_ids(*pbxproj))};
  info.displayName = xml_unescape(capture(display_name, read_or_empty(project / "ios/Runner/Info.plist")));
  info.teamId = capture(team_id, *pbxproj);
  return info;
}

// All three values come from AppInfo.xcconfig and are decoded from its notation, so they compare
// with plain text. A setting that is absent becomes an empty field.
std::optional<MacosInfo> read_macos(const fs::path& project) {
  static const auto bundle_id = rx::Regex::fixed(R"((?m)^PRODUCT_BUNDLE_IDENTIFIER\s*=\s*(.*)$)");
  static const auto product_name = rx::Regex::fixed(R"((?m)^PRODUCT_NAME\s*=\s*(.*)$)");
  static const auto copyright = rx::Regex::fixed(R"((?m)^PRODUCT_COPYRIGHT\s*=\s*(.*)$)");
  const auto xcconfig = read_utf8_file(project / "macos/Runner/Configs/AppInfo.xcconfig");
  if (!xcconfig) return std::nullopt;
  return MacosInfo{.bundleId = decode_xcconfig_value(capture(bundle_id, *xcconfig)),
                   .productName = decode_xcconfig_value(capture(product_name, *xcconfig)),
                   .copyright = decode_xcconfig_value(capture(copyright, *xcconfig))};
}

std::optional<WindowsInfo> read_windows(const fs::path& project) {
  static const auto binary_name = rx::Regex::fixed(R"re(set\(BINARY_NAME "([^"]*)"\))re");
  // Projects made before Flutter 3.7 call CreateAndShow.
  static const auto window_title = rx::Regex::fixed(R"re(window\.Create(?:AndShow)?\(L"((?:[^"\\]|\\.)*)")re");
  const auto cmake = read_utf8_file(project / "windows/CMakeLists.txt");
  if (!cmake) return std::nullopt;
  // Either runner file may be missing; its fields are then empty, and CMakeLists.txt alone decides
  // whether there is a WindowsInfo.
  const std::string rc = read_or_empty(project / "windows/runner/Runner.rc");
  const std::string main = read_or_empty(project / "windows/runner/main.cpp");
  return WindowsInfo{
      .binaryName = capture(binary_name, *cmake),
      .windowTitle = decode_backslash_escapes(capture(window_title, main)),
      .productName = read_rc_value(rc, "ProductName"),
      .companyName = read_rc_value(rc, "CompanyName"),
      .copyright = read_rc_value(rc, "LegalCopyright"),
  };
}

// A name that refers to build settings is filled per flavour: it is not the
// application's name, and the next source is asked.
std::string choose_app_name(const ProjectInfo& info) {
  // The order is the priority: Android, iOS, macOS, then the Windows title. A platform without
  // info gives a null pointer, and the pubspec name is the last resort, as for a project with only
  // web or linux.
  const std::string* candidates[] = {
      info.android ? &info.android->label : nullptr, info.ios ? &info.ios->displayName : nullptr,
      info.macos ? &info.macos->productName : nullptr, info.windows ? &info.windows->windowTitle : nullptr};
  for (const std::string* candidate : candidates) {
    if (candidate && !candidate->empty() && !refers_to_build_setting(*candidate)) return *candidate;
  }
  return info.pubName;
}

// Fills fieldPlaces and namesFromBuildSettings.
void list_field_places(const fs::path& project, ProjectInfo& info) {
  namespace place = identity_place;
  std::vector<FieldPlace>& places = info.fieldPlaces;
  // Empty values are left out, so each listed place holds a value that was really found.
  const auto add = [&](std::string_view field, std::string_view where, const std::string& value) {
    if (!value.empty()) places.push_back({std::string(field), std::string(where), value});
  };
  // A name filled from the build settings is kept by a save (the Windows runner has none).
  const auto add_name = [&](std::string_view where, const std::string& value) {
    // A name goes to exactly one of the two lists, depending on whether it refers to a build
    // setting.
    if (!refers_to_build_setting(value)) return add("appName", where, value);
    info.namesFromBuildSettings.push_back({"appName", std::string(where), value});
  };
  if (info.android) add_name(place::kAndroidName, info.android->label);
  if (info.ios) add_name(place::kIosDisplayName, info.ios->displayName);
  if (info.macos) {
    add_name(place::kMacosName, info.macos->productName);
    add("copyright", place::kMacosCopyright, info.macos->copyright);
  }
  if (info.windows) {
    add("appName", place::kWindowsTitle, info.windows->windowTitle);
    add("appName", place::kWindowsProductName, info.windows->productName);
    add("copyright", place::kWindowsCopyright, info.windows->copyright);
    add("windowsBinaryName", place::kWindowsBinaryName, info.windows->binaryName);
    // WindowsInfo has no field for InternalName, so Runner.rc is read again here.
    const std::string rc = read_or_empty(project / "windows/runner/Runner.rc");
    add("windowsBinaryName", place::kWindowsFileInfo, read_rc_value(rc, "InternalName"));
  }
}

// The platform folders directly in `folder`, in kPlatformDirs order.
std::vector<std::string> platform_folders(const fs::path& folder) {
  std::vector<std::string> found;
  for (const char* dir : kPlatformDirs) {
    // Errors go into ec instead of being thrown, so a folder that cannot be examined counts as
    // absent.
    std::error_code ec;
    if (fs::is_directory(folder / path_from_name(dir), ec)) found.emplace_back(dir);
  }
  return found;
}

// The first existing candidate decides: when it cannot be read there is no
// icon, even if a later candidate could be.
std::optional<std::string> read_icon(const fs::path& project) {
  for (const char* candidate : kIconCandidates) {
    std::error_code ec;
    const fs::path file = project / path_from_name(candidate);
    if (fs::is_regular_file(file, ec)) return image_data_url(file);
  }
  return std::nullopt;
}

}  // namespace

// For files that may well be missing: the reason for a failure is dropped. read_utf8_text keeps
// it, as a message with the path.
std::optional<std::string> read_utf8_file(const fs::path& path) {
  auto text = read_utf8_or_error(path);
  if (!text) return std::nullopt;
  return std::move(*text);
}

std::expected<std::string, std::string> read_utf8_text(const fs::path& path) {
  return with_context(read_utf8_or_error(path), "读取失败 " + display_path(path));
}

// Reads the name and version alone, without looking at any platform, and fails with the same
// messages as load_project.
std::expected<PubspecInfo, std::string> read_pubspec(const fs::path& project) {
  const auto text = read_pubspec_text(project);
  if (!text) return std::unexpected(text.error());
  return pubspec_info(parse_pubspec(*text));
}

// The Kotlin script wins when both exist. Saving the application id asks this function too, so it
// edits the script the id was read from.
std::optional<GradleFile> find_gradle_file(const fs::path& project) {
  std::error_code ec;
  const fs::path app = project / "android/app";
  if (fs::is_regular_file(app / "build.gradle.kts", ec)) return GradleFile{app / "build.gradle.kts", true};
  if (fs::is_regular_file(app / "build.gradle", ec)) return GradleFile{app / "build.gradle", false};
  return std::nullopt;
}

// Returns the label as written, entities and "@string/" included, because callers test it for a
// reference. "[^>]*?" keeps the match inside the application tag, so an activity's label further
// down is not taken.
std::string read_manifest_label(const fs::path& project) {
  static const auto label = rx::Regex::fixed(R"re((?s)<application[^>]*?android:label="([^"]*)")re");
  return capture(label, read_or_empty(project / "android/app/src/main/AndroidManifest.xml"));
}

// "@string/app_name" gives "app_name", and a literal label gives nothing. The result is a view
// into label, so the caller must keep that text alive.
std::optional<std::string_view> string_resource_name(std::string_view label) {
  constexpr std::string_view reference = "@string/";
  if (!label.starts_with(reference)) return std::nullopt;
  return label.substr(reference.size());
}

fs::path resolve_store_file(const fs::path& project, std::string_view store_file) {
  // A value holding NUL names no file: the folder itself, never a file, stands for it.
  const fs::path value = path_from_text(store_file).value_or(fs::path());
  if (value.is_absolute()) return value;
  // Relative paths start at the app module, as in Gradle's file(): "upload.jks" means
  // android/app/upload.jks. Parts such as ".." are not folded here.
  return project / "android/app" / value;
}

// Takes no lock and leaves the recent list alone; a save holds the project's lock around this
// call, and the load command adds the recent entry itself.
std::expected<ProjectInfo, std::string> load_project(std::string_view path) {
  const auto folder = path_from_text(path);
  if (!folder) return std::unexpected(std::string(kNotFlutterProjectMessage));
  const fs::path& project = *folder;
  const auto pubspec_text = read_pubspec_text(project);
  if (!pubspec_text) return std::unexpected(pubspec_text.error());
  const Pubspec pubspec = parse_pubspec(*pubspec_text);
  const PubspecInfo version = pubspec_info(pubspec);

  ProjectInfo info{
      .path = std::string(path),
      .pubName = pubspec.name,
      .description = strip_quotes(pubspec.description),
      .versionName = version.versionName,
      .buildNumber = version.buildNumber,
  };
  info.platforms = platform_folders(project);
  info.android = read_android(project);
  info.ios = read_ios(project);
  info.macos = read_macos(project);
  info.windows = read_windows(project);
  // Needs the four platform readers above to have filled info; called earlier, it would return the
  // pubspec name.
  info.appName = choose_app_name(info);
  info.icon = read_icon(project);
  list_field_places(project, info);
  return info;
}

}  // namespace ks
