#include "signing/project_signing.h"

#include <array>
#include <system_error>

#include "project/key_properties.h"
#include "project/project_model.h"
#include "signing/gradle_signing.h"
#include "signing/keystore_info.h"
#include "util/files.h"
#include "util/line_ends.h"
#include "util/path_name.h"
#include "util/path_text.h"
#include "util/relative_path.h"
#include "util/text_lines.h"
#include "util/utf8.h"

namespace ks {
namespace {

namespace fs = std::filesystem;

constexpr std::array<std::string_view, 3> kGitignoreEntries{"key.properties", "**/*.jks", "**/*.keystore"};

// The store path as key.properties holds it: below android/app when the
// keystore lies there, else whole; "/" separators either way.
std::string store_path_text(const fs::path& project, std::string_view store_file) {
  return to_slash(display_path(project / "android/app"), store_file);
}

std::expected<void, std::string> write_key_properties(const fs::path& project, const SigningRequest& request,
                                                      std::string_view alias) {
  const std::string& key_password = request.keyPassword.empty() ? request.storePassword : request.keyPassword;
  return write_file(
      project / path_from_name(kKeyPropertiesFile),
      key_properties_text(request.storePassword, key_password, alias, store_path_text(project, request.storeFile)),
      {.inside = project, .widest_mode = kOwnerOnly});
}

// The Gradle file's text and its patched text, when the release build will
// sign with what key.properties says once it is written.
struct GradlePatch {
  std::string text;
  std::string patched;
};

// Refuses a project whose Gradle file loads its signing values from another
// file than the one written here: the page would show one keystore while the
// release build signs with another.
std::expected<void, std::string> check_own_signing(std::string_view gradle_text, const fs::path& project) {
  const std::string loaded = gradle_key_properties_file(gradle_text, project);
  if (loaded == kKeyPropertiesFile) return {};
  return std::unexpected("项目的 Gradle 从 " + loaded + " 读取 release 签名，不是这里会写入的 " +
                         std::string(kKeyPropertiesFile) + "，为免留下两份签名配置，没有写入任何文件。请直接修改 " +
                         loaded + "（或把 build.gradle 改为读取 " + std::string(kKeyPropertiesFile) + "）后再试。");
}

std::expected<GradlePatch, std::string> plan_gradle_patch(const fs::path& project, const GradleFile& gradle) {
  auto text = read_utf8_text(gradle.path);
  if (!text) return std::unexpected(text.error());
  if (auto own = check_own_signing(*text, project); !own) return std::unexpected(own.error());
  auto patched = patch_gradle_signing(*text, gradle.kotlinDsl);
  if (!patched) return std::unexpected(patched.error());
  std::string new_text = keep_line_ends(*text, std::move(*patched));
  return GradlePatch{std::move(*text), std::move(new_text)};
}

std::expected<std::string, std::string> write_gradle_patch(const fs::path& project, const GradleFile& gradle,
                                                           const GradlePatch& patch) {
  const std::string relative = to_slash(project, gradle.path);
  if (patch.patched == patch.text) return relative + " 已包含签名配置，无需修改";
  if (auto written = write_file(gradle.path, patch.patched, {.inside = project}); !written) {
    return std::unexpected(written.error());
  }
  return "已配置 release 签名 → " + relative;
}

}  // namespace

void ensure_signing_gitignore(const fs::path& project, std::vector<std::string>& lines) {
  const fs::path file = project / "android/.gitignore";
  std::string text;
  if (auto read = read_file(file)) {
    if (!utf8::is_valid(*read)) return;
    text = std::move(*read);
  } else {
    std::error_code ec;
    if (fs::exists(fs::symlink_status(file, ec))) return;
  }
  std::string missing;
  for (const std::string_view entry : kGitignoreEntries) {
    if (!has_trimmed_line(text, entry)) missing += std::string(entry) + "\n";
  }
  if (missing.empty()) return;
  const std::string new_text = keep_line_ends(text, std::string(utf8::trim_end(text)) + "\n" + missing);
  if (!write_file(file, new_text, {.inside = project})) return;
  lines.emplace_back("已将签名文件加入 android/.gitignore，避免泄露");
}

std::expected<std::vector<std::string>, std::string> apply_signing(const SigningRequest& request) {
  const auto project_path = path_from_text(request.path);
  const auto gradle = project_path ? find_gradle_file(*project_path) : std::nullopt;
  if (!gradle) return std::unexpected(std::string("项目中没有 android/app/build.gradle(.kts)"));
  const fs::path& project = *project_path;
  // The Gradle file is checked before anything is written, so that a
  // project it cannot be wired into keeps its files as they were.
  const auto patch = plan_gradle_patch(project, *gradle);
  if (!patch) return std::unexpected(patch.error());
  const auto keystore = keystore_info(request.storeFile, request.storePassword, request.alias);
  if (!keystore) return std::unexpected(keystore.error());

  std::vector<std::string> lines;
  if (auto written = write_key_properties(project, request, keystore->alias); !written) {
    return std::unexpected(written.error());
  }
  lines.emplace_back("已写入 " + std::string(kKeyPropertiesFile));
  const auto gradle_line = write_gradle_patch(project, *gradle, *patch);
  if (!gradle_line) return std::unexpected(gradle_line.error());
  lines.push_back(*gradle_line);
  ensure_signing_gitignore(project, lines);
  return lines;
}

}  // namespace ks
