#pragma once
// key.properties, the file the Gradle build reads its signing values from:
// where the app module's Gradle file loads it (android/key.properties unless
// the file names another), its text as written (escaped so that
// java.util.Properties reads every value back exactly, also through the
// ISO-8859-1 stream Gradle's loader uses) and as read back. The one owner of
// that format, and of where the Gradle scripts take signing values from.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ks {

using KeyPropertiesMap = std::map<std::string, std::string>;

// A value as written: backslashes doubled; characters outside printable
// ASCII, and spaces at either end, as \uXXXX (UTF-16 units).
std::string escape_key_property(std::string_view value);

// The four lines of android/key.properties.
std::string key_properties_text(std::string_view store_password, std::string_view key_password, std::string_view alias,
                                std::string_view store_file);

// The file this program writes the signing values to.
inline constexpr std::string_view kKeyPropertiesFile = "android/key.properties";

// The properties file a Gradle build file takes its release signing values
// from, relative to the project with "/" separators: the one loaded into the
// properties object that signingConfigs reads (keystoreProperties['keyAlias'],
// .getProperty("storeFile")), whatever its name and however named
// (rootProject.file('…') below android/, file('…') below android/app,
// "${rootDir}/…", new File(rootProject.projectDir.parentFile, '…') below
// the project), read with load(), withInputStream or withReader. Given
// `project`, the scripts the text applies inside it (apply from: …) are
// read with it. Where the text does not tell, the first loaded .properties
// file other than local.properties that holds signing keys in `project`
// (when given), else the first loaded; kKeyPropertiesFile when it loads none.
std::string gradle_key_properties_file(std::string_view gradle_text, const std::filesystem::path& project = {});

// The same for the project's app module (kKeyPropertiesFile without one).
std::string key_properties_file(const std::filesystem::path& project);

// The key properties file as a map (later duplicates win), or nothing when the
// file cannot be read. Doubled backslashes and \uXXXX escapes in values are
// undone, so values written by key_properties_text read back whole.
std::optional<KeyPropertiesMap> read_key_properties(const std::filesystem::path& project);

// A properties file read the same way; nothing when it cannot be read.
std::optional<KeyPropertiesMap> read_properties_file(const std::filesystem::path& file);

// The project's Gradle scripts that exist: the app module's, the root
// project's and the settings script, in either DSL.
std::vector<std::filesystem::path> gradle_scripts(const std::filesystem::path& project);

// The existing scripts inside the project that its Gradle scripts apply
// (apply from: "${rootDir}/../signing.gradle", apply(from = "x.gradle.kts")),
// followed through the scripts those apply; each once.
std::vector<std::filesystem::path> gradle_applied_scripts(const std::filesystem::path& project);

// Every existing properties file that a Gradle script names, whichever way
// it loads it (rootProject.file('…'), file("${rootDir}/…"),
// new File(rootProject.projectDir.parentFile, '…')): each quoted name ending
// in .properties, a leading variable dropped, looked for below the script's
// folder, android/ and the project.
std::vector<std::filesystem::path> gradle_loaded_properties_files(const std::filesystem::path& project);

// The passwords the scripts' signingConfigs write out as literal text
// (storePassword "x", keyPassword 'x', storePassword = "x").
std::vector<std::string> gradle_signing_password_literals(const std::filesystem::path& project);

// The signing values a Gradle text writes out as literal text: those of
// storePassword, keyPassword and keyAlias, in the forms above.
std::vector<std::string> gradle_signing_literals(std::string_view gradle_text);

}  // namespace ks
