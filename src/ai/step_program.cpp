#include "ai/step_program.h"

#include "platform/command_line.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/folder_identity.h"
#include "platform/host_system.h"
#include "platform/process.h"
#include "process/flutter_locator.h"
#include "process/tool_command.h"
#include "setup/java_locator.h"
#include "util/files.h"
#include "util/path_text.h"

namespace ks::ai {
namespace {

namespace fs = std::filesystem;

// What cmd reads otherwise than as written in a batch file's arguments: its
// variables and escapes, its command separators, redirections and groups,
// and a quote inside a word.
constexpr std::string_view kCmdSyntax = "%!^\"&|<>()";

std::string outside_tool_chain(std::string_view word) {
  return "只能运行 Flutter SDK、Android SDK、JDK 里的程序或项目自己的 gradlew，不能运行 " + std::string(word);
}

// Whether the file, its links followed, lies inside the folder, its links followed.
bool resolves_inside(const fs::path& file, const fs::path& folder) {
  const auto real_file = resolved_path(file);
  const auto real_folder = resolved_path(folder);
  return real_file && real_folder && platform::is_within_folder(*real_file, *real_folder);
}

// JAVA_HOME, the installed JDKs and keytool's JDK, each only when it is a JDK.
std::vector<fs::path> jdk_folders() {
  std::vector<fs::path> folders = find_installed_jdks();
  if (const auto home = platform::env_get("JAVA_HOME"); home && !home->empty()) {
    if (auto folder = path_from_text(*home)) folders.push_back(std::move(*folder));
  }
  if (const auto keytool = find_keytool()) {
    if (const auto file = resolved_path(*keytool)) folders.push_back(file->parent_path().parent_path());
  }
  std::erase_if(folders, [](const fs::path& folder) { return !is_jdk_folder(folder); });
  return folders;
}

std::vector<fs::path> tool_chain_folders() {
  std::vector<fs::path> folders = jdk_folders();
  if (auto flutter = flutter_sdk_folder()) folders.push_back(std::move(*flutter));
  if (auto android = find_android_sdk()) folders.push_back(std::move(*android));
  return folders;
}

bool is_own_gradlew(const StepCommand& command, const fs::path& file, const StepPlaces& places) {
  return command.program == "gradlew" && places.project && resolves_inside(file, *places.project);
}

// The file a path word names in its folder: the name as written when it
// carries an extension (as this system names it), else the tool's files.
std::optional<fs::path> file_in_folder(const fs::path& folder, std::string_view written, std::string_view program) {
  if (written.contains('.')) {
    if (const auto name = path_from_text(platform::executable_name(written))) {
      if (fs::path file = folder / *name; platform::is_startable_file(file)) return file;
    }
  }
  return tool_file_in(folder, program);
}

std::expected<fs::path, std::string> program_at_path(const StepCommand& command, const StepPlaces& places) {
  const std::string_view word = command.program_word;
  const std::size_t slash = word.find_last_of("/\\");
  const auto folder = step_path(word.substr(0, slash + 1), places);
  const auto file = folder ? file_in_folder(*folder, word.substr(slash + 1), command.program) : std::nullopt;
  if (!file) return std::unexpected(outside_tool_chain(word));
  if (is_own_gradlew(command, *file, places)) return *file;
  for (const fs::path& tool_chain : tool_chain_folders()) {
    if (resolves_inside(*file, tool_chain)) return *file;
  }
  return std::unexpected(outside_tool_chain(word));
}

}  // namespace

std::optional<fs::path> resolved_path(const fs::path& path) {
  if (auto real = platform::final_path(path)) return std::move(*real);
  return std::nullopt;
}

std::optional<fs::path> flutter_sdk_folder() {
  const auto flutter = find_flutter();
  const auto file = flutter ? resolved_path(*flutter) : std::nullopt;
  if (!file || file->parent_path().filename() != "bin") return std::nullopt;
  fs::path sdk = file->parent_path().parent_path();
  if (!is_flutter_sdk_folder(sdk)) return std::nullopt;
  return sdk;
}

std::string with_home(std::string_view word, const fs::path& home) {
  if (home.empty() || !word.starts_with('~') || (word.size() > 1 && word[1] != '/')) return std::string(word);
  return platform::path_bytes(home) + std::string(word.substr(1));
}

std::optional<fs::path> step_path(std::string_view word, const StepPlaces& places) {
  const auto path = path_from_text(with_home(word, places.home));
  if (!path || path->empty()) return std::nullopt;
  return (places.folder / *path).lexically_normal();
}

std::expected<fs::path, std::string> step_program_file(const StepCommand& command, const StepPlaces& places) {
  if (command.program_word.find_first_of("/\\") != std::string::npos) return program_at_path(command, places);
  // cmd would take gradlew from the current folder; only the project's own is.
  if (command.program == "gradlew" && places.project) {
    if (auto own = tool_file_in(places.folder, "gradlew"); own && is_own_gradlew(command, *own, places)) return *own;
  }
  if (auto found = find_tool_on_path(command.program)) return *found;
  return std::unexpected("找不到程序 " + command.program);
}

std::optional<std::string> check_batch_words(const fs::path& program, std::string_view program_word,
                                             const std::vector<std::string>& args) {
  if (!platform::is_batch_file(platform::path_bytes(program.filename()))) return std::nullopt;
  if (program_word.find_first_of(",;=") != std::string_view::npos) {
    return "批处理文件的路径不能含有 , ; =：" + std::string(program_word);
  }
  std::vector<std::string_view> words{program_word};
  words.insert(words.end(), args.begin(), args.end());
  for (const std::string_view word : words) {
    if (word.find_first_of(kCmdSyntax) != std::string_view::npos) {
      return "批处理文件经 cmd 运行，参数不能含有 % ! ^ \" & | < > ( )：" + std::string(word);
    }
  }
  return std::nullopt;
}

}  // namespace ks::ai
