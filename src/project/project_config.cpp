#include "project/project_config.h"

#include <algorithm>
#include <array>
#include <filesystem>

#include "project/identity_edits.h"
#include "project/identity_places.h"
#include "project/identity_text.h"
#include "project/project_lock.h"
#include "project/project_model.h"
#include "util/path_name.h"
#include "util/path_text.h"
#include "util/regex.h"
#include "util/utf8.h"
#include "util/xml_escape.h"

namespace fs = std::filesystem;

namespace ks {
namespace {

struct Rule {
  const std::string ConfigUpdate::*field;
  const char* pattern;
  const char* message;
};

// Versions take ASCII digits only: the Flutter tools refuse any other digit.
const std::array<Rule, 7> kRules{{
    {&ConfigUpdate::versionName, R"(^[0-9]+(\.[0-9]+){0,3}$)", "版本号格式应为 1.0.0"},
    {&ConfigUpdate::buildNumber, R"(^[0-9]+$)", "构建号只能是数字"},
    {&ConfigUpdate::androidApplicationId, R"(^[a-zA-Z][a-zA-Z0-9_]*(\.[a-zA-Z][a-zA-Z0-9_]*)+$)",
     "安卓包名格式不正确，例如 com.company.app（每段以字母开头，可含字母数字下划线）"},
    {&ConfigUpdate::iosBundleId, R"(^[A-Za-z0-9\-]+(\.[A-Za-z0-9\-]+)+$)",
     "iOS Bundle ID 格式不正确，只能包含字母、数字、- 和 .（不能有下划线）"},
    {&ConfigUpdate::macosBundleId, R"(^[A-Za-z0-9\-]+(\.[A-Za-z0-9\-]+)+$)",
     "macOS Bundle ID 格式不正确，只能包含字母、数字、- 和 .（不能有下划线）"},
    {&ConfigUpdate::iosTeamId, R"(^[A-Z0-9]{10}$)", "Team ID 应为 10 位大写字母或数字"},
    {&ConfigUpdate::windowsBinaryName, R"(^[A-Za-z0-9_\-]+$)", "Windows 可执行文件名只能包含英文字母、数字、_ 和 -"},
}};

constexpr std::string_view kControlCharacterMessage = "应用名称、公司名和版权不能包含换行或控制字符";

// A line break or other control character would split an xcconfig line (and
// so set any build setting), end a C++ or resource string literal early and
// break the Windows build.
bool has_control_character(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    const char32_t c = utf8::next_code_point(text, pos);
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
  }
  return false;
}

// The edits of one save, in their fixed order, over the project as it was
// loaded. Each edit starts from its file's text as earlier edits left it, so
// edits of the same file build on one another; write_edits then writes them.
class ProjectEditor {
 public:
  ProjectEditor(fs::path root, const ConfigUpdate& update, const ProjectInfo& loaded)
      : root_(std::move(root)), update_(update), loaded_(loaded), app_name_(utf8::trim(update.appName)) {
    ctx_.root = root_;
  }

  const EditContext& run() {
    pubspec_version();
    android();
    ios();
    macos();
    windows();
    return ctx_;
  }

  std::vector<ConfigChange> take_changes() { return std::move(ctx_.changes); }

 private:
  fs::path file(std::string_view relative) const { return root_ / path_from_name(relative); }

  void pubspec_version() {
    if (update_.versionName.empty()) return;
    static const auto version_line = rx::Regex::fixed(R"((?m)^version:.*$)");
    static const auto name_line = rx::Regex::fixed(R"((?m)^name:.*$)");
    const std::string build = update_.buildNumber.empty() ? loaded_.buildNumber : update_.buildNumber;
    const std::string line = "version: " + update_.versionName + "+" + build;
    edit_file(ctx_, file(kPubspecFile), "版本号", [&](std::string_view text) {
      if (version_line.matches(text)) return version_line.replace_first(text, [&](const rx::Match&) { return line; });
      return name_line.replace_first(text,
                                     [&](const rx::Match& m) { return std::string(*m.group(text, 0)) + "\n" + line; });
    });
  }

  void android() {
    if (!loaded_.android) return;
    if (!update_.androidApplicationId.empty()) android_application_id();
    if (app_name_.empty()) return;
    const fs::path manifest = file("android/app/src/main/AndroidManifest.xml");
    const fs::path strings = file("android/app/src/main/res/values/strings.xml");
    const std::string label = read_manifest_label(root_);
    const auto name = string_resource_name(label);
    // A flavoured build fills the label per flavour (a manifest placeholder).
    if (refers_to_build_setting(loaded_.android->label)) {
      report_kept(ctx_, name ? strings : manifest, identity_place::kAndroidName);
    } else if (name) {
      set_string_resource(ctx_, strings, *name, app_name_);
    } else {
      set_manifest_label(ctx_, manifest, app_name_);
    }
  }

  // A Gradle file that vanished since the project was loaded is skipped like
  // any other missing file.
  void android_application_id() {
    static const auto assignment = rx::Regex::fixed(R"re((applicationId\s*=?\s*)["'][^"']*["'])re");
    const auto gradle = find_gradle_file(root_);
    if (!gradle) return;
    const std::string quoted = "\"" + update_.androidApplicationId + "\"";
    edit_file(ctx_, gradle->path, "安卓包名", [&](std::string_view text) {
      return assignment.replace_first(text,
                                      [&](const rx::Match& m) { return std::string(*m.group(text, 1)) + quoted; });
    });
  }

  void ios() {
    if (!loaded_.ios) return;
    const fs::path pbxproj = file("ios/Runner.xcodeproj/project.pbxproj");
    if (!app_name_.empty()) ios_display_name();
    if (!update_.iosBundleId.empty()) ios_bundle_id(pbxproj);
    if (!update_.iosTeamId.empty()) set_ios_team_id(ctx_, pbxproj, update_.iosTeamId);
  }

  // The app extensions' ids follow the application's (they extend it); the
  // line names each new one, since every extension has an App ID of its own.
  void ios_bundle_id(const fs::path& pbxproj) {
    const std::string& old_id = loaded_.ios->bundleId;
    std::vector<std::string> extensions;
    const std::size_t lines_before = ctx_.changes.size();
    edit_file(ctx_, pbxproj, "iOS Bundle ID", [&](std::string_view text) {
      extensions = pbxproj_extension_ids(text, old_id);
      return replace_pbxproj_bundle_id(text, old_id, update_.iosBundleId);
    });
    if (extensions.empty() || ctx_.changes.size() == lines_before) return;
    std::string names;
    for (const std::string& id : extensions)
      names += (names.empty() ? "" : "、") + update_.iosBundleId + id.substr(old_id.size());
    ctx_.changes.back().text += "（扩展的 Bundle ID 一并改为 " + names + "，每个扩展都要在苹果开发者后台另建 App ID）";
  }

  void ios_display_name() {
    static const auto display_name =
        rx::Regex::fixed(R"re((<key>CFBundleDisplayName</key>\s*<string>).*?(</string>))re");
    const fs::path plist = file("ios/Runner/Info.plist");
    if (refers_to_build_setting(loaded_.ios->displayName))
      return report_kept(ctx_, plist, identity_place::kIosDisplayName);
    const std::string escaped = xml_escape(app_name_);
    edit_file(ctx_, plist, identity_place::kIosDisplayName, [&](std::string_view text) {
      if (display_name.matches(text)) {
        return display_name.replace_first(text, [&](const rx::Match& m) {
          return std::string(*m.group(text, 1)) + escaped + std::string(*m.group(text, 2));
        });
      }
      std::string out(text);
      if (const auto at = out.find("<dict>\n"); at != std::string::npos) {
        out.insert(at + 7, "\t<key>CFBundleDisplayName</key>\n\t<string>" + escaped + "</string>\n");
      }
      return out;
    });
  }

  void macos() {
    if (!loaded_.macos) return;
    const fs::path xcconfig = file("macos/Runner/Configs/AppInfo.xcconfig");
    const fs::path pbxproj = file("macos/Runner.xcodeproj/project.pbxproj");
    if (!app_name_.empty()) macos_product_name(xcconfig, pbxproj);
    if (!update_.macosBundleId.empty()) {
      set_macos_bundle_id(ctx_, xcconfig, update_.macosBundleId);
      set_macos_test_bundle_id(ctx_, pbxproj, loaded_.macos->bundleId, update_.macosBundleId);
    }
    if (!update_.copyright.empty()) set_macos_copyright(ctx_, xcconfig, update_.copyright);
  }

  // The test host names the application's executable, so it follows the
  // product name; a name taken from the build settings stays with both.
  void macos_product_name(const fs::path& xcconfig, const fs::path& pbxproj) {
    const std::string& old_name = loaded_.macos->productName;
    if (refers_to_build_setting(old_name)) return report_kept(ctx_, xcconfig, identity_place::kMacosName);
    set_macos_product_name(ctx_, xcconfig, app_name_);
    if (old_name.empty() || old_name == app_name_) return;
    set_macos_test_host(ctx_, pbxproj, old_name, app_name_);
  }

  void windows() {
    if (!loaded_.windows) return;
    const fs::path main_cpp = file("windows/runner/main.cpp");
    const fs::path rc = file("windows/runner/Runner.rc");
    if (!app_name_.empty()) {
      set_windows_title(ctx_, main_cpp, app_name_);
      set_windows_product_name(ctx_, rc, app_name_);
    }
    if (!update_.companyName.empty()) set_windows_company_name(ctx_, rc, update_.companyName);
    if (!update_.copyright.empty()) set_windows_copyright(ctx_, rc, update_.copyright);
    if (!update_.windowsBinaryName.empty()) {
      set_windows_binary_name(ctx_, file("windows/CMakeLists.txt"), update_.windowsBinaryName);
      set_windows_file_info(ctx_, rc, update_.windowsBinaryName);
    }
  }

  fs::path root_;
  const ConfigUpdate& update_;
  const ProjectInfo& loaded_;
  std::string app_name_;
  EditContext ctx_;
};

}  // namespace

std::expected<void, std::string> check_config_update(const ConfigUpdate& update) {
  for (const Rule& rule : kRules) {
    const std::string& value = update.*rule.field;
    if (value.empty()) continue;
    if (!rx::Regex::fixed(rule.pattern).matches(value)) return std::unexpected(std::string(rule.message));
  }
  if (has_control_character(utf8::trim(update.appName)) || has_control_character(update.companyName) ||
      has_control_character(update.copyright)) {
    return std::unexpected(std::string(kControlCharacterMessage));
  }
  return {};
}

std::expected<std::vector<ConfigChange>, std::string> save_project_config(std::string_view path,
                                                                          const ConfigUpdate& update) {
  if (auto checked = check_config_update(update); !checked) return std::unexpected(checked.error());
  const auto folder = path_from_text(path);
  // Held from the load to the last write, so that a save running in another
  // process works on this one's result.
  const auto lock = folder ? lock_project(*folder) : std::nullopt;
  const auto loaded = load_project(path);
  if (!loaded) return std::unexpected(loaded.error());
  ProjectEditor editor(*folder, update, *loaded);  // load_project accepted the path
  if (auto written = write_edits(editor.run()); !written) return std::unexpected(written.error());
  return editor.take_changes();
}

}  // namespace ks
