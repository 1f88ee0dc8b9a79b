/*
 * Decides which environment variables a repair step may set and which values they may take. One
 * table, kStepVariables, drives both answers: its flag says whether a variable may be made
 * permanent, and its kind picks the value check. Download sources are matched against a fixed
 * list, while folder values go through local_folder and then a test of what the folder holds.
 * is_step_variable has to be asked first, since the value check returns no refusal for a name
 * outside the table.
 */
#include "ai/step_variables.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <vector>

#include "platform/files.h"
#include "platform/folder_identity.h"
#include "setup/download_sources.h"
#include "setup/java_locator.h"
#include "util/ascii.h"
#include "util/path_text.h"
#include "util/url.h"

namespace ks::ai {
namespace {

namespace fs = std::filesystem;

enum class ValueKind { pub_source, storage_source, jdk_folder, android_sdk_folder, any };

struct StepVariable {
  std::string_view name;
  ValueKind kind;
  bool for_user;  // the installers make it permanent, and so may a step with setx
};

// Names stay in upper case here, because step_variable upper-cases the asked name and then
// compares exactly. The order is the one step_variable_names returns.
constexpr std::array<StepVariable, 7> kStepVariables = {{{"JAVA_HOME", ValueKind::jdk_folder, true},
                                                         {"ANDROID_HOME", ValueKind::android_sdk_folder, true},
                                                         {"ANDROID_SDK_ROOT", ValueKind::android_sdk_folder, false},
                                                         {"PUB_HOSTED_URL", ValueKind::pub_source, true},
                                                         {"FLUTTER_STORAGE_BASE_URL", ValueKind::storage_source, true},
                                                         {"LANG", ValueKind::any, false},
                                                         {"LC_ALL", ValueKind::any, false}}};

// The addresses each download source may name: the built-in mirror and the
// tool's own default.
std::vector<std::string_view> allowed_sources(ValueKind kind) {
  if (kind == ValueKind::pub_source) return {kPubMirror, "https://pub.dev"};
  return {kFlutterStorageMirror, "https://storage.googleapis.com"};
}

const StepVariable* step_variable(std::string_view name) {
  const std::string upper = ascii_upper(name);
  const auto found = std::ranges::find(kStepVariables, upper, &StepVariable::name);
  return found == kStepVariables.end() ? nullptr : &*found;
}

// The existing local folder the text names as an absolute path; nothing for
// a network path, which is never touched.
std::optional<fs::path> local_folder(std::string_view text) {
  if (is_network_path(text)) return std::nullopt;
  auto path = path_from_text(text);
  std::error_code error;
  // A relative path is turned down because its meaning would shift with the process's current
  // folder; on Windows "C:sdk" counts as relative too. The error_code form makes a missing folder
  // give false instead of an exception.
  if (!path || !path->is_absolute() || !fs::is_directory(*path, error)) return std::nullopt;
  return *path;
}

std::optional<std::string> check_source(std::string_view name, ValueKind kind, std::string_view value) {
  const std::vector<std::string_view> sources = allowed_sources(kind);
  if (std::ranges::find(sources, trim_trailing_slashes(value)) != sources.end()) return std::nullopt;
  std::string listed;
  for (const std::string_view source : sources) listed += (listed.empty() ? "" : "、") + std::string(source);
  return std::string(name) + " 只能设为内置镜像或官方地址：" + listed;
}

}  // namespace

bool is_step_variable(std::string_view name, VariableUse use) {
  const StepVariable* variable = step_variable(name);
  // LANG, for example, passes for before_program but not for for_user.
  return variable && (use == VariableUse::before_program || variable->for_user);
}

std::vector<std::string_view> step_variable_names(VariableUse use) {
  std::vector<std::string_view> names;
  for (const StepVariable& variable : kStepVariables) {
    if (is_step_variable(variable.name, use)) names.push_back(variable.name);
  }
  return names;
}

std::optional<std::string> check_step_variable_value(std::string_view name, std::string_view value) {
  const StepVariable* variable = step_variable(name);
  if (!variable) return std::nullopt;
  switch (variable->kind) {
    case ValueKind::pub_source:
    case ValueKind::storage_source: return check_source(name, variable->kind, value);
    case ValueKind::jdk_folder:
      if (names_jdk_folder(value)) return std::nullopt;
      return std::string(name) + " 只能设为已有的 JDK 文件夹（含 release、lib/modules、bin/java 和 bin/javac）";
    case ValueKind::android_sdk_folder:
      if (names_android_sdk_folder(value)) return std::nullopt;
      return std::string(name) + " 只能设为已有的 Android SDK 文件夹（含 platform-tools 或 build-tools）";
    case ValueKind::any: return std::nullopt;
  }
  return std::nullopt;
}

bool names_jdk_folder(std::string_view text) {
  const auto folder = local_folder(text);
  return folder && is_jdk_folder(*folder);
}

bool names_android_sdk_folder(std::string_view text) {
  const auto folder = local_folder(text);
  return folder && is_android_sdk_folder(*folder);
}

bool names_known_android_sdk(std::string_view text) {
  const auto folder = local_folder(text);
  const auto known = folder ? find_android_sdk() : std::nullopt;
  if (!known) return false;
  const auto real = platform::final_path(*folder);
  const auto real_known = platform::final_path(*known);
  // Both sides are resolved before their keys are compared, so a link to the SDK counts as the SDK
  // itself. If either cannot be resolved, the answer is false.
  return real && real_known && platform::folder_key(*real) == platform::folder_key(*real_known);
}

bool names_android_studio_folder(std::string_view text) {
  const auto folder = local_folder(text);
  return folder && is_android_studio_folder(*folder);
}

bool is_network_path(std::string_view text) {
  const auto slash = [](char c) { return c == '/' || c == '\\'; };
  // The length test comes first, so empty or one-character text is not indexed past its end.
  // Device forms such as "\\?\C:\sdk" begin with two slashes and count as network paths too.
  return text.size() >= 2 && slash(text[0]) && slash(text[1]);
}

}  // namespace ks::ai
