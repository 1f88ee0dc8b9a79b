#pragma once
// The files a project's Gradle build loads for its release signing, found by
// following what the scripts load, not by the files' names: the values file
// signingConfigs reads (key_properties_file, whatever its name;
// android/key.properties when the scripts name none), the scripts
// applied from the Gradle scripts that hold signing settings, and the
// keystore the values file names. For the upload to the remote Mac, which
// leaves them out, and for masking, which hides their values. Reads the
// project's files, never writes; for any thread.
#include <filesystem>
#include <string>
#include <vector>

namespace ks {

enum class SigningFileKind {
  values,    // a properties file of signing values (storePassword=…)
  script,    // a Gradle script holding signing settings
  keystore,  // the keystore the values name
};

struct SigningFile {
  std::filesystem::path path;  // the project joined with the file, made plain
  SigningFileKind kind;
};

// Those that exist, each once, in the order above.
std::vector<SigningFile> signing_files_loaded(const std::filesystem::path& project);

// The values a signing file holds: every value of a values file (whatever
// its name), or a script's literal storePassword, keyPassword and keyAlias;
// none of a keystore, nor when it cannot be read.
std::vector<std::string> signing_file_values(const SigningFile& file);

}  // namespace ks
