#include "app/known_secrets.h"

#include <algorithm>
#include <iterator>

#include "account/account_store.h"
#include "ai/secret_masking.h"
#include "builder/build_args.h"
#include "project/key_properties.h"
#include "project/project_model.h"
#include "settings/settings.h"
#include "signing/signing_files.h"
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

// The Gradle build's signing values: those of every file it loads for its
// signing (signing_files_loaded, the trace the upload leaves out by), those
// of every other properties file the scripts load whose names say they are
// secrets (MAPS_API_KEY), and the passwords the scripts write out.
void add_signing_values(const std::string& project_path, std::vector<std::string>& out) {
  const auto project = path_from_text(project_path);
  if (!project) return;
  for (const SigningFile& file : signing_files_loaded(*project)) {
    std::ranges::move(signing_file_values(file), std::back_inserter(out));
  }
  for (const auto& file : gradle_loaded_properties_files(*project)) {
    for (const auto& [name, value] : read_properties_file(file).value_or(KeyPropertiesMap{})) {
      if (ai::names_a_secret(name)) out.push_back(value);
    }
  }
  std::ranges::move(gradle_signing_password_literals(*project), std::back_inserter(out));
}

}  // namespace

std::vector<std::string> known_secrets(const std::string& project_path) {
  const Settings settings = load_settings();
  std::vector<std::string> secrets{settings.ai.apiKey, account::load_account().token};
  if (!project_path.empty()) {
    add_define_values(settings, project_path, secrets);
    add_signing_values(project_path, secrets);
  }
  std::erase(secrets, "");
  return secrets;
}

}  // namespace ks
