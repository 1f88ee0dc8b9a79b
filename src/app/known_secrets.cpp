#include "app/known_secrets.h"

#include "account/account_store.h"
#include "project/key_properties.h"
#include "settings/settings.h"
#include "util/ascii.h"
#include "util/path_text.h"
#include "util/text_lines.h"
#include "util/utf8.h"

namespace ks {
namespace {

// The values of the defines the Build page keeps for the project: the lines
// with a "=" that are no comment, the text after the first "=".
void add_define_values(const Settings& settings, const std::string& project_path, std::vector<std::string>& out) {
  const auto prefs = settings.projectPrefs.find(project_path);
  if (prefs == settings.projectPrefs.end()) return;
  const auto defines = json_text_at(prefs->second, {"build", "dartDefines"});
  if (!defines) return;
  for (const std::string_view line : split_lines(*defines)) {
    const std::string_view define = utf8::trim(line);
    const std::size_t equals = define.find('=');
    if (define.starts_with('#') || equals == std::string_view::npos) continue;
    out.emplace_back(define.substr(equals + 1));
  }
}

// Every value of the key properties file whose name says it is a password
// (storePassword, keyPassword).
void add_signing_passwords(const std::string& project_path, std::vector<std::string>& out) {
  const auto project = path_from_text(project_path);
  if (!project) return;
  const auto properties = read_key_properties(*project);
  if (!properties) return;
  for (const auto& [name, value] : *properties) {
    if (ascii_lower(name).ends_with("password")) out.push_back(value);
  }
}

}  // namespace

std::vector<std::string> known_secrets(const std::string& project_path) {
  const Settings settings = load_settings();
  std::vector<std::string> secrets{settings.ai.apiKey, account::load_account().token};
  if (!project_path.empty()) {
    add_define_values(settings, project_path, secrets);
    add_signing_passwords(project_path, secrets);
  }
  std::erase(secrets, "");
  return secrets;
}

}  // namespace ks
