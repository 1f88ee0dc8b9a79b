#pragma once
// The secret values this program knows, gathered for a diagnosis to mask
// wherever they stand in what it sends (ai/secret_masking.h): the values of
// the project's build defines (the Build page's "dartDefines" preference, one
// NAME=VALUE a line, as the build passes them), its Gradle build's signing
// values (every value of the files it loads for its signing, the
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

}  // namespace ks
