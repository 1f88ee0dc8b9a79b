#pragma once
// Which file a repair step runs for a program word, and the words a batch
// file may receive. A program named bare is looked up on the cached tool
// search path only, never in the project or the current folder; a program
// word that is a path must lead into the tool chain's own folders (the
// Flutter SDK, the Android SDK, a JDK) or be the project's own gradlew.
// Reads the file system, the settings and the environment; callable from any
// thread.
//
// Messages: "找不到程序 " + name, "只能运行 Flutter SDK、Android SDK、JDK 里的程序或项目自己的
// gradlew，不能运行 " + word, "批处理文件经 cmd 运行，参数不能含有 % ! ^ \" & | < > ( )：" + word,
// "批处理文件的路径不能含有 , ; =：" + word.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ai/command_plan.h"

namespace ks::ai {

// Where a repair step stands while it runs.
struct StepPlaces {
  std::filesystem::path folder;                  // the current folder: the start, then where cd led
  std::optional<std::filesystem::path> project;  // the project the step started in, when it was given one
  std::filesystem::path home;                    // what a leading "~" stands for
};

// The word with a leading "~" (alone or before "/") as the home folder.
std::string with_home(std::string_view word, const std::filesystem::path& home);

// A path word as the step reads it: "~" expanded, relative to the current
// folder, "." and ".." resolved by their names (as a shell's cd does).
// Nothing for a text that names no path.
std::optional<std::filesystem::path> step_path(std::string_view word, const StepPlaces& places);

// The path an existing file or folder resolves to, every link followed;
// nothing when it cannot be resolved.
std::optional<std::filesystem::path> resolved_path(const std::filesystem::path& path);

// The SDK folder of the Flutter command the tools use (the folder above its
// "bin"), resolved; nothing when there is none or that folder is not laid out
// as a Flutter SDK (is_flutter_sdk_folder).
std::optional<std::filesystem::path> flutter_sdk_folder();

// The file to start for a sub-command that names a program (not a step's
// own built-in command).
std::expected<std::filesystem::path, std::string> step_program_file(const StepCommand& command,
                                                                    const StepPlaces& places);

// The refusal for words that cmd, which runs a batch file, would read
// otherwise than as written; nothing when `program` is no batch file.
std::optional<std::string> check_batch_words(const std::filesystem::path& program, std::string_view program_word,
                                             const std::vector<std::string>& args);

}  // namespace ks::ai
