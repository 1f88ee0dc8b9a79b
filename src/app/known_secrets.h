#pragma once
// The secret values this program knows, gathered for a diagnosis to mask
// wherever they stand in what it sends (ai/secret_masking.h): the values of
// the project's build defines (the Build page's "dartDefines" preference, one
// NAME=VALUE a line, as the build passes them), its Gradle build's signing
// values (every value of the signing file its signingConfigs read, the
// secret-named values of every other properties file the Gradle scripts
// load, and the passwords a signingConfigs block writes out), the AI key and
// the account token. Reads
// the settings, the credential store and the project's files; what cannot be
// read adds nothing. For any thread.
#include <filesystem>
#include <string>
#include <vector>

namespace ks {

// `project_path` as the interface names the open project; empty for none.
std::vector<std::string> known_secrets(const std::string& project_path);

// The values of a signing file: every value of a properties file (whatever
// its name), or of a Gradle script applied for signing the literal
// storePassword, keyPassword and keyAlias; none when it cannot be read.
std::vector<std::string> signing_file_values(const std::filesystem::path& file);

}  // namespace ks
