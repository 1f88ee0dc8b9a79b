#pragma once
// Wiring a keystore into a Flutter project's Android release build: checks
// the keystore, writes android/key.properties, patches the app's Gradle file
// and keeps key.properties and keystores out of git (android/.gitignore).
// The Gradle file is read and its patch made before anything is written: a
// project whose Gradle file cannot take the patch, or loads its signing
// values from another properties file, is left as it was. Files are then
// written as the steps go and never rolled back, none outside the
// project folder (links are followed only inside it); key.properties is
// readable by the user only. Runs on the
// calling thread (keytool is run three times); nothing is locked.
//
// Messages: "项目中没有 android/app/build.gradle(.kts)", those of
// keystore_info, write_file and patch_gradle_signing, and
// "读取失败 " + path + ": " + error for an unreadable Gradle file, and
// "项目的 Gradle 从 FILE 读取 release 签名，不是这里会写入的 android/key.properties…"
// for a project that signs from another file.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace ks {

struct SigningRequest {
  std::string path;  // the project folder
  std::string storeFile;
  std::string alias;  // blank: the keystore's first private-key entry
  std::string storePassword;
  std::string keyPassword;  // empty: the store password
};

// The result lines: what was written, two or three of them.
std::expected<std::vector<std::string>, std::string> apply_signing(const SigningRequest& request);

// Appends "key.properties", "**/*.jks" and "**/*.keystore" to
// android/.gitignore where a line does not already say so, and a result line
// when it wrote the file. A file that exists but cannot be read as text, or
// cannot be written, is left as it is.
void ensure_signing_gitignore(const std::filesystem::path& project, std::vector<std::string>& lines);

}  // namespace ks
