#include "signing/project_signing.h"

#include <array>
#include <cstdio>
#include <system_error>

#include "project/project_model.h"
#include "signing/gradle_signing.h"
#include "signing/keystore_info.h"
#include "util/files.h"
#include "util/path_text.h"
#include "util/relative_path.h"
#include "util/text_lines.h"
#include "util/utf8.h"

namespace ks {
namespace {

namespace fs = std::filesystem;

constexpr std::array<std::string_view, 3> kGitignoreEntries{"key.properties", "**/*.jks", "**/*.keystore"};

void append_unit_escape(std::string& out, char32_t unit) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "\\u%04X", static_cast<unsigned>(unit));
  out += buffer;
}

void append_escaped_code_point(std::string& out, char32_t c) {
  if (c > 0xFFFF) {
    const char32_t offset = c - 0x10000;
    append_unit_escape(out, 0xD800 + (offset >> 10));
    append_unit_escape(out, 0xDC00 + (offset & 0x3FF));
  } else {
    append_unit_escape(out, c);
  }
}

// The store path as key.properties holds it: below android/app when the
// keystore lies there, else whole; "/" separators either way.
std::string store_path_text(const fs::path& project, std::string_view store_file) {
  return to_slash(display_path(project / "android/app"), store_file);
}

std::expected<void, std::string> write_key_properties(const fs::path& project, const SigningRequest& request,
                                                      std::string_view alias) {
  const std::string& key_password = request.keyPassword.empty() ? request.storePassword : request.keyPassword;
  return write_file(project / "android/key.properties",
                    key_properties_text(request.storePassword, key_password, alias,
                                        store_path_text(project, request.storeFile)),
                    {.inside = project, .widest_mode = kOwnerOnly});
}

std::expected<std::string, std::string> patched_gradle_line(const fs::path& project, const GradleFile& gradle) {
  const auto text = read_utf8_text(gradle.path);
  if (!text) return std::unexpected(text.error());
  const auto patched = patch_gradle_signing(*text, gradle.kotlinDsl);
  if (!patched) return std::unexpected(patched.error());
  const std::string relative = to_slash(project, gradle.path);
  if (*patched == *text) return relative + " 已包含签名配置，无需修改";
  if (auto written = write_file(gradle.path, *patched, {.inside = project}); !written) {
    return std::unexpected(written.error());
  }
  return "已配置 release 签名 → " + relative;
}

}  // namespace

std::string escape_key_property(std::string_view value) {
  // Properties.load drops spaces that begin a value, and the project reader
  // trims both ends: such spaces are written escaped.
  const std::size_t first_kept = value.find_first_not_of(' ');
  const std::size_t last_kept = value.find_last_not_of(' ');
  std::string out;
  std::size_t pos = 0;
  while (pos < value.size()) {
    const std::size_t at = pos;
    const char32_t c = utf8::next_code_point(value, pos);
    const bool edge_space = c == ' ' && (first_kept == std::string_view::npos || at < first_kept || at > last_kept);
    if (c == '\\') {
      out += "\\\\";
    } else if (c < 0x20 || c > 0x7E || edge_space) {
      append_escaped_code_point(out, c);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string key_properties_text(std::string_view store_password, std::string_view key_password,
                                std::string_view alias, std::string_view store_file) {
  return "storePassword=" + escape_key_property(store_password) + "\nkeyPassword=" +
         escape_key_property(key_password) + "\nkeyAlias=" + escape_key_property(alias) +
         "\nstoreFile=" + escape_key_property(store_file) + "\n";
}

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
  if (!write_file(file, std::string(utf8::trim_end(text)) + "\n" + missing, {.inside = project})) return;
  lines.emplace_back("已将签名文件加入 android/.gitignore，避免泄露");
}

std::expected<std::vector<std::string>, std::string> apply_signing(const SigningRequest& request) {
  const auto project_path = path_from_text(request.path);
  const auto gradle = project_path ? find_gradle_file(*project_path) : std::nullopt;
  if (!gradle) return std::unexpected(std::string("项目中没有 android/app/build.gradle(.kts)"));
  const fs::path& project = *project_path;
  const auto keystore = keystore_info(request.storeFile, request.storePassword, request.alias);
  if (!keystore) return std::unexpected(keystore.error());

  std::vector<std::string> lines;
  if (auto written = write_key_properties(project, request, keystore->alias); !written) {
    return std::unexpected(written.error());
  }
  lines.emplace_back("已写入 android/key.properties");
  const auto gradle_line = patched_gradle_line(project, *gradle);
  if (!gradle_line) return std::unexpected(gradle_line.error());
  lines.push_back(*gradle_line);
  ensure_signing_gitignore(project, lines);
  return lines;
}

}  // namespace ks
