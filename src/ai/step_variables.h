#pragma once
// The tool chain's variables that a repair step may set, and the values it
// may give them, for the command filter: set for the programs after it
// (NAME=VALUE, set, export), made permanent for the user (setx), or handed to
// flutter config as its SDK folders. A download source may only be one of the
// built-in mirrors or the tool's official https address; a JDK or Android SDK
// folder must be an existing local folder holding that tool, as the tool
// chain's locators define it (src/setup/java_locator.h). Proxy variables are
// never a step's to set.
//
// Reads the file system for the folders (a network path is refused before
// anything is touched), and the environment for the Android SDK in use;
// callable from any thread.
//
// Messages: NAME + " 只能设为内置镜像或官方地址：" + the addresses,
// NAME + " 只能设为已有的 JDK 文件夹（含 release、lib/modules、bin/java 和 bin/javac）",
// NAME + " 只能设为已有的 Android SDK 文件夹（含 platform-tools 或 build-tools）".
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ks::ai {

enum class VariableUse {
  before_program,  // for the programs run after it in the same step
  for_user,        // permanent for the user, with setx
};

// Whether a step may set the variable (letter case ignored, as Windows does)
// for that use.
bool is_step_variable(std::string_view name, VariableUse use);

// The variables a step may set for that use, in table order.
std::vector<std::string_view> step_variable_names(VariableUse use);

// The refusal for a step variable's value, or nothing when it may take it.
std::optional<std::string> check_step_variable_value(std::string_view name, std::string_view value);

// Whether the text names, by its absolute path, an existing local folder
// that is a JDK (is_jdk_folder).
bool names_jdk_folder(std::string_view text);

// Whether the text names, by its absolute path, an existing local folder
// that is an Android SDK (is_android_sdk_folder).
bool names_android_sdk_folder(std::string_view text);

// Whether the text names, by its absolute path, the Android SDK the tool
// chain uses (find_android_sdk), compared as the system resolves folders.
bool names_known_android_sdk(std::string_view text);

// Whether the text names, by its absolute path, an existing local folder
// that holds Android Studio (is_android_studio_folder).
bool names_android_studio_folder(std::string_view text);

// Whether the text begins as a network path does on Windows: two slashes,
// each "/" or "\" ("\\host", "//host", "/\host", "\/host").
bool is_network_path(std::string_view text);

}  // namespace ks::ai
