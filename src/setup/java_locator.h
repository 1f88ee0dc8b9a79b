#pragma once
// Where the JDK, its keytool and the Android SDK are. Pure lookups on the file
// system and the program's environment: nothing is cached or written, so a
// component installed a moment ago is found by the next call. Callable from
// any thread.
//
// The JDKs this program installs itself live in one folder, the Java root;
// by convention the last of them in byte order is the one in use.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ks {

// Whether the folder is laid out as a JDK: its "release" file, its runtime
// image "lib/modules", and in its "bin" java and javac, both files this system
// can start (a Java runtime without the compiler cannot build an app; a
// system folder such as /usr with a java and a javac in its bin is no JDK).
bool is_jdk_folder(const std::filesystem::path& folder);

// Whether the folder holds Android Studio: its own Java runtime ("jbr", or
// "jre" in older ones) and its "bin" folder.
bool is_android_studio_folder(const std::filesystem::path& folder);

// Whether the folder is an Android SDK: it holds a "platform-tools" or a
// "build-tools" folder (a file of that name does not count).
bool is_android_sdk_folder(const std::filesystem::path& folder);

// The local application-data folder (else the profile folder, else nothing)
// joined with Programs/Java.
std::filesystem::path java_install_root();

// The same base folder joined with Android/Sdk, whether it exists or not.
std::filesystem::path default_android_sdk_dir();

// The entries of the Java root that hold a "bin" folder, sorted by path
// (component by component, byte by byte). Never fails; empty when none.
std::vector<std::filesystem::path> find_installed_jdks();

// keytool under JAVA_HOME, then in the installed JDKs (the last first), then
// in Android Studio's own runtimes, then on the tool search path.
// Message: "未找到 keytool，请安装 JDK 或 Android Studio".
std::expected<std::filesystem::path, std::string> find_keytool();

// The first of ANDROID_HOME, ANDROID_SDK_ROOT, the default SDK folder and
// ~/Android/Sdk that holds a "platform-tools" or a "build-tools" folder.
std::optional<std::filesystem::path> find_android_sdk();

}  // namespace ks
