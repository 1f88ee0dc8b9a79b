#include "app/known_secrets.h"

#include "account/account_store.h"
#include "builder/build_args.h"
#include "project/key_properties.h"
#include "settings/settings.h"
#include "util/ascii.h"
#include "util/path_text.h"

namespace ks {
namespace {

// The values of the defines the Build page keeps for the project, read as a
// build reads them: the text after each define's first "=".
void add_define_values(const Settings& settings, const std::string& project_path, std::vector<std::string>& out) {
  const auto prefs = settings.projectPrefs.find(project_path);
  if (prefs == settings.projectPrefs.end()) return;
  const auto lines = json_text_at(prefs->second, {"build", "dartDefines"});
  if (!lines) return;
  for (const std::string& define : dart_defines(*lines)) out.push_back(define.substr(define.find('=') + 1));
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
