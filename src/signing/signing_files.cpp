/*
 * Follows a project's Gradle setup to the files that hold its release signing, then reads the
 * values out of them. The values file comes first and the keystore last, since the keystore's path
 * is itself one of those values. Files are read from disk on each call, and the only state kept is
 * one compiled pattern.
 */
#include "signing/signing_files.h"

#include <algorithm>
#include <system_error>

#include "project/key_properties.h"
#include "project/project_model.h"
#include "util/path_name.h"
#include "util/regex.h"

namespace ks {
namespace {

namespace fs = std::filesystem;

bool existing_file(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

bool holds_signing_settings(const fs::path& script) {
  static const auto setting = rx::Regex::fixed(R"re(\b(?:storePassword|keyPassword|keyAlias|storeFile)\b)re");
  return setting.matches(read_utf8_file(script).value_or(""));
}

}  // namespace

std::vector<SigningFile> signing_files_loaded(const fs::path& project) {
  std::vector<SigningFile> files;
  const auto add = [&](fs::path path, SigningFileKind kind) {
    // Normalising first lets two spellings of one file, such as android/../android/a.gradle and
    // android/a.gradle, compare equal. The kind recorded first for a path stays.
    path = path.lexically_normal();
    if (!existing_file(path) || std::ranges::any_of(files, [&](const SigningFile& f) { return f.path == path; })) {
      return;
    }
    files.push_back({std::move(path), kind});
  };
  const fs::path values = project / path_from_name(key_properties_file(project));
  add(values, SigningFileKind::values);
  for (const fs::path& script : gradle_applied_scripts(project)) {
    if (holds_signing_settings(script)) add(script, SigningFileKind::script);
  }
  if (const auto properties = read_properties_file(values)) {
    if (const auto store = properties->find("storeFile"); store != properties->end() && !store->second.empty()) {
      add(resolve_store_file(project, store->second), SigningFileKind::keystore);
    }
  }
  return files;
}

std::vector<std::string> signing_file_values(const SigningFile& file) {
  std::vector<std::string> values;
  switch (file.kind) {
    case SigningFileKind::values:
      // An unreadable file becomes an empty map here, and so gives no values.
      for (const auto& [key, value] : read_properties_file(file.path).value_or(KeyPropertiesMap{})) {
        values.push_back(value);
      }
      break;
    case SigningFileKind::script: values = gradle_signing_literals(read_utf8_file(file.path).value_or("")); break;
    case SigningFileKind::keystore: break;  // binary; its passwords are the values file's
  }
  return values;
}

}  // namespace ks
