#include "ai/command_filter.h"

#include <algorithm>
#include <array>
#include <utility>

#include "ai/cache_removal.h"
#include "ai/command_filter_forms.h"
#include "ai/step_variables.h"
#include "platform/host_system.h"
#include "util/ascii.h"
#include "util/split_args.h"
#include "util/utf8.h"

namespace ks::ai {
namespace {

constexpr const char* kEmpty = "命令为空";
constexpr const char* kSubstitution = "不允许使用命令替换";
constexpr const char* kRedirection = "不允许重定向写文件";
constexpr const char* kAdministrator = "需要管理员权限，请复制到终端自己执行";
constexpr const char* kRmWithoutPath = "rm 没有指定路径";
constexpr const char* kGitOnlyConfig = "git 只允许 git config";
constexpr const char* kEscapeOrExpansion = "不允许使用转义符或环境变量展开（^ % !）";
constexpr const char* kConfusableText = "命令中有控制字符或全角符号，请改用普通的半角字符";
constexpr const char* kTildeInside = "~ 只能用在路径开头（~/…）";
constexpr const char* kVariableWords = "set 和 export 只能写成 名称=值（值里有空格时整项加引号）";
constexpr const char* kPipe = "管道只能把 yes 或 echo y 接给许可协议命令（如 yes | sdkmanager --licenses）";
constexpr const char* kGitConfigWrite = "git config 只能这样写入设置：git config --global 键 值（或 --unset 键）";
constexpr const char* kEmptyWord = "命令里不能有空的参数（\"\" 或 ''）";

std::string not_allowed(std::string_view program) {
  return "不允许执行 " + std::string(program) + "（只能用 Flutter / Android / Xcode 等工具链命令）";
}

constexpr std::array kProtectedFiles = {
    ".dart",      "pubspec.yaml",    "build.gradle", "build.gradle.kts", "androidmanifest.xml",
    "info.plist", "project.pbxproj", "podfile",      "key.properties"};

// git config keys a repair of the build environment sets (line endings, long
// paths, transfer limits), written for the user with --global; a proxy may
// only be removed. Keys that name a program, a hook, an include, a URL
// rewrite, a credential, a proxy or a trusted folder are not among them, nor
// the options that read settings back.
constexpr std::array kGitConfigKeys = {"core.autocrlf",   "core.longpaths", "core.filemode",      "core.safecrlf",
                                       "http.postbuffer", "http.version",   "http.lowspeedlimit", "http.lowspeedtime"};
constexpr std::array kGitConfigRemovableKeys = {"http.proxy", "https.proxy"};
constexpr std::array kGitConfigOptions = {"--global", "--unset", "--unset-all", "--bool", "--int"};

template <std::size_t N>
bool contains(const std::array<const char*, N>& list, std::string_view value) {
  return std::ranges::any_of(list, [&](const char* entry) { return value == entry; });
}

std::string without_trailing_slashes(std::string_view text) {
  while (!text.empty() && text.back() == '/') text.remove_suffix(1);
  return std::string(text);
}

bool is_assignment(std::string_view word) {
  const std::size_t equals = word.find('=');
  if (equals == std::string_view::npos || word.starts_with('-')) return false;
  return std::ranges::all_of(word.substr(0, equals), [](char c) { return (c >= 'A' && c <= 'Z') || c == '_'; });
}

// The program name: the last path component, without trailing ".bat"s and
// then ".exe"s.
std::string program_name(std::string_view word) {
  if (const std::size_t slash = word.find_last_of("/\\"); slash != std::string_view::npos) {
    word = word.substr(slash + 1);
  }
  while (word.ends_with(".bat")) word.remove_suffix(4);
  while (word.ends_with(".exe")) word.remove_suffix(4);
  return std::string(word);
}

// Whether the argument reaches a protected project file, as Windows resolves
// names: letter case ignored, trailing dots, blanks and slashes dropped, a
// ":stream" suffix dropped; each part between cmd's argument delimiters
// (",", "=") counts on its own.
bool reaches_protected_file(std::string_view argument) {
  std::size_t start = 0;
  while (start <= argument.size()) {
    std::size_t end = argument.find_first_of(",=", start);
    if (end == std::string_view::npos) end = argument.size();
    std::string_view part = argument.substr(start, end - start);
    const std::size_t component = part.find_last_of("/\\");
    const std::size_t stream = part.find(':', component == std::string_view::npos ? 0 : component + 1);
    if (stream != std::string_view::npos) part = part.substr(0, stream);
    while (!part.empty() && std::string_view("/\\. \t").find(part.back()) != std::string_view::npos) {
      part.remove_suffix(1);
    }
    const std::string lower = ascii_lower(part);
    if (std::ranges::any_of(kProtectedFiles, [&](const char* name) { return lower.ends_with(name); })) return true;
    start = end + 1;
  }
  return false;
}

// Characters that mean something else to cmd or to a code-page conversion
// than they seem to: C0/C1 controls (line feed and tab aside) and the
// full-width, small and typographic look-alikes of quotes, slashes and
// shell punctuation.
bool is_confusable(char32_t c) {
  if ((c < 0x20 && c != U'\n' && c != U'\t') || (c >= 0x7F && c <= 0x9F)) return true;
  if ((c >= 0xFF00 && c <= 0xFFEF) || (c >= 0xFE50 && c <= 0xFE6F)) return true;
  if ((c >= 0x2018 && c <= 0x201F) || (c >= 0x2032 && c <= 0x2037) || (c >= 0x02C2 && c <= 0x02C5)) return true;
  static constexpr std::array<char32_t, 12> kSingles = {0x00A5, 0x20A9, 0x02BA, 0x02DD, 0x2215, 0x2044,
                                                        0x29F5, 0x29F8, 0x2039, 0x203A, 0x00AB, 0x00BB};
  return std::ranges::find(kSingles, c) != kSingles.end();
}

std::optional<std::string> check_characters(std::string_view text) {
  if (!utf8::is_valid(text)) return kConfusableText;
  for (std::size_t pos = 0; pos < text.size();) {
    if (is_confusable(utf8::next_code_point(text, pos))) return kConfusableText;
  }
  if (text.find_first_of("^%!") != std::string_view::npos) return kEscapeOrExpansion;
  return std::nullopt;
}

// The words of one sub-command: leading assignments apart from the rest.
struct Words {
  std::vector<std::string> assignments;
  std::vector<std::string> rest;  // rest[0] is the program word, when there is one
};

Words read_words(std::string_view piece) {
  Words words;
  auto all = split_args(piece);
  auto first = std::ranges::find_if_not(all, [](const std::string& w) { return is_assignment(w); });
  words.assignments.assign(all.begin(), first);
  words.rest.assign(first, all.end());
  return words;
}

// "~" is the home folder only at the start of a word ("~" or "~/…"). Elsewhere
// it may stand only in a folder on a path (a Windows short name such as
// PROGRA~1), never in the name the path ends with, which could be the short
// name of a protected file; each part between cmd's delimiters and a stream
// colon counts as a path of its own.
bool misplaced_tilde(std::string_view word) {
  if (word.starts_with('~')) {
    if (word.size() > 1 && word[1] != '/') return true;
    word.remove_prefix(1);
  }
  for (std::size_t start = 0; start <= word.size();) {
    std::size_t end = word.find_first_of(",=;:", start);
    if (end == std::string_view::npos) end = word.size();
    std::string_view part = word.substr(start, end - start);
    while (!part.empty() && (part.back() == '/' || part.back() == '\\')) part.remove_suffix(1);
    const std::size_t slash = part.find_last_of("/\\");
    if (part.substr(slash == std::string_view::npos ? 0 : slash + 1).contains('~')) return true;
    start = end + 1;
  }
  return false;
}

std::optional<std::string> check_tilde(const Words& words) {
  const auto bad = [](const std::string& word) { return misplaced_tilde(word); };
  if (std::ranges::any_of(words.assignments, bad) || std::ranges::any_of(words.rest, bad)) return kTildeInside;
  return std::nullopt;
}

std::string refusal_for_variable(std::string_view name) { return "不允许先修改 " + std::string(name) + " 再执行命令"; }

// The refusal for "NAME=VALUE" set for a program run after it, unless it is
// one of the tool chain's variables with a value it may take: any other may
// make the program load other code (a search path, a loader, JVM or Ruby
// options, a home folder) or download from elsewhere (a proxy).
std::optional<std::string> check_assignment_before_program(std::string_view assignment) {
  const std::size_t equals = assignment.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  const std::string_view name = assignment.substr(0, equals);
  if (!is_step_variable(name, VariableUse::before_program)) return refusal_for_variable(name);
  return check_step_variable_value(name, assignment.substr(equals + 1));
}

// A variable set by this sub-command (a leading assignment, set or export)
// that a program run after it sees.
std::optional<std::string> check_steering(const Words& words, bool followed) {
  if (followed || !words.rest.empty()) {
    for (const std::string& assignment : words.assignments) {
      if (auto refused = check_assignment_before_program(assignment)) return refused;
    }
  }
  if (!followed || words.rest.empty() || (words.rest[0] != "set" && words.rest[0] != "export")) return std::nullopt;
  for (std::size_t i = 1; i < words.rest.size(); ++i) {
    if (auto refused = check_assignment_before_program(words.rest[i])) return refused;
  }
  return std::nullopt;
}

// The options the repair step runner's own rm understands.
bool is_rm_option(std::string_view option) {
  if (option == "--recursive" || option == "--force" || option == "--verbose") return true;
  return option.size() > 1 && !option.starts_with("--") &&
         option.substr(1).find_first_not_of("rRfv") == std::string_view::npos;
}

// set and export only set variables: every word NAME=VALUE, and at least
// one (bare, they print the environment; cmd's "set NAME" prints every
// variable that begins with NAME).
std::optional<std::string> check_variable_words(const std::vector<std::string>& words) {
  if (words.size() < 2) return kVariableWords;
  for (std::size_t i = 1; i < words.size(); ++i) {
    const std::string_view name = std::string_view(words[i]).substr(0, words[i].find('='));
    const bool named = !name.empty() && !is_ascii_digit(name[0]) && std::ranges::all_of(name, [](char c) {
      return is_ascii_letter(c) || is_ascii_digit(c) || c == '_';
    });
    if (!named || name.size() == words[i].size()) return kVariableWords;
  }
  return std::nullopt;
}

std::optional<std::string> check_rm(const std::vector<std::string>& args) {
  std::vector<std::string> paths;
  for (const std::string& arg : args) {
    if (!arg.starts_with('-')) {
      paths.push_back(without_trailing_slashes(arg));
    } else if (!is_rm_option(arg)) {
      return "rm 只支持 -r、-f 选项，不支持 " + arg;
    }
  }
  if (paths.empty()) return kRmWithoutPath;
  for (const std::string& path : paths) {
    if (path.contains("..") || path.contains('*') || !names_removable_cache(path, platform::os_name())) {
      return "rm 只能删除缓存目录，不能删除 " + path;
    }
  }
  return std::nullopt;
}

// `git config --global KEY VALUE`, or `--unset KEY`, with the options in any
// place: every word that begins with "-" must be one of the options.
std::optional<std::string> check_git_config(const std::vector<std::string>& args) {
  bool global = false;
  bool unset = false;
  std::vector<std::string> words;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg.starts_with('-')) {
      if (!contains(kGitConfigOptions, arg)) return "git config 不允许使用选项 " + arg;
      global = global || arg == "--global";
      unset = unset || arg.starts_with("--unset");
      continue;
    }
    const std::string key = ascii_lower(arg);
    if (words.empty() && !contains(kGitConfigKeys, key) && !(unset && contains(kGitConfigRemovableKeys, key))) {
      return "git config 不允许设置 " + arg;
    }
    words.push_back(arg);
  }
  if (!global || words.size() != (unset ? 1u : 2u)) return kGitConfigWrite;
  return std::nullopt;
}

std::optional<std::string> check_git(const std::vector<std::string>& args) {
  if (args.empty() || (args[0] != "config" && args[0] != "--version")) return kGitOnlyConfig;
  if (args[0] == "config") return check_git_config(args);
  return std::nullopt;
}

std::optional<std::string> check_program(const std::string& word, const std::vector<std::string>& args) {
  if (is_network_path(word)) return not_allowed(word);
  const std::string name = program_name(word);
  if (is_runner_command(name) && word.find_first_of("/\\") != std::string::npos) {
    return name + " 由本工具自己执行，不能写成路径：" + word;
  }
  if (name == "yes") return kPipe;  // only in front of a licence prompt
  if (name == "sudo") return kAdministrator;
  if (!is_tool_chain_program(name) && name != "rm" && name != "git") return not_allowed(name);
  for (const std::string& arg : args) {
    if (reaches_protected_file(arg)) return "不允许改动项目文件 " + without_trailing_slashes(arg);
  }
  if (name == "rm") return check_rm(args);
  if (name == "git") return check_git(args);
  return check_program_form(name, args);
}

// Whether `feeder | next` only answers a licence prompt: `yes` or `echo`
// with one letter, in front of an allowed licence command.
bool answers_licence_prompt(std::string_view feeder, std::string_view next) {
  const Words fed = read_words(feeder);
  const Words answered = read_words(next);
  const auto& words = fed.rest;
  const bool answer =
      fed.assignments.empty() &&
      ((words.size() == 1 && words[0] == "yes") ||
       (words.size() == 2 && words[0] == "echo" && words[1].size() == 1 && is_ascii_letter(words[1][0])));
  return answer && !answered.rest.empty() &&
         is_licence_command(program_name(answered.rest[0]), {answered.rest.begin() + 1, answered.rest.end()});
}

std::optional<std::string> check_sub_command(std::string_view piece, bool followed) {
  const Words words = read_words(piece);
  if (std::ranges::any_of(words.rest, &std::string::empty)) return kEmptyWord;
  if (auto refused = check_tilde(words)) return refused;
  if (!words.rest.empty() && program_name(words.rest[0]) == "sudo") return kAdministrator;
  if (auto refused = check_steering(words, followed)) return refused;
  if (words.rest.empty()) return std::nullopt;
  const std::string& word = words.rest[0];
  if (word == "set" || word == "export") return check_variable_words(words.rest);
  return check_program(word, {words.rest.begin() + 1, words.rest.end()});
}

std::string without_stderr_merges(std::string_view text) {
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    if (text.substr(at).starts_with("2>&1")) {
      at += 4;
    } else {
      out.push_back(text[at++]);
    }
  }
  return out;
}

bool has_words(std::string_view piece) { return !split_args(piece).empty(); }

// What `yes |` or `echo L |` writes to the licence prompt after it.
std::string licence_answers(std::string_view feeder) {
  const Words fed = read_words(feeder);
  if (fed.rest[0] == "echo") return fed.rest[1] + "\n";
  std::string answers;
  for (int i = 0; i < 60; ++i) answers += "y\n";
  return answers;
}

RunCondition condition_after(std::string_view separator) {
  if (separator == "&&") return RunCondition::after_success;
  if (separator == "||") return RunCondition::after_failure;
  return RunCondition::always;
}

StepCommand step_command(std::string_view piece, RunCondition when, std::optional<std::string> input) {
  Words words = read_words(piece);
  StepCommand command{when, {}, {}, {}, {}, std::move(input)};
  for (const std::string& assignment : words.assignments) {
    const std::size_t equals = assignment.find('=');
    command.variables.emplace_back(assignment.substr(0, equals), assignment.substr(equals + 1));
  }
  if (words.rest.empty()) return command;
  command.program_word = words.rest[0];
  command.program = command.program_word == "set" || command.program_word == "export"
                        ? command.program_word
                        : program_name(command.program_word);
  command.args.assign(words.rest.begin() + 1, words.rest.end());
  return command;
}

}  // namespace

std::vector<CommandPiece> cut_at_separators(std::string_view text) {
  std::vector<CommandPiece> pieces;
  std::string current;
  for (std::size_t at = 0; at < text.size();) {
    std::string separator;
    for (const std::string_view candidate : {"&&", "||", ";", "&", "|", "\n"}) {
      if (text.substr(at).starts_with(candidate)) {
        separator = candidate;
        break;
      }
    }
    if (separator.empty()) {
      current.push_back(text[at++]);
      continue;
    }
    pieces.push_back({std::exchange(current, {}), separator});
    at += separator.size();
  }
  pieces.push_back({std::move(current), ""});
  return pieces;
}

std::expected<CommandPlan, std::string> plan_command(std::string_view command) {
  const std::string_view trimmed = utf8::is_valid(command) ? utf8::trim(command) : command;
  if (trimmed.empty()) return std::unexpected(kEmpty);
  if (trimmed.contains('`') || trimmed.contains("$(") || trimmed.contains("%(")) return std::unexpected(kSubstitution);
  const std::string stripped = without_stderr_merges(trimmed);
  if (stripped.find_first_of("<>") != std::string::npos) return std::unexpected(kRedirection);
  if (auto refused = check_characters(stripped)) return std::unexpected(std::move(*refused));

  CommandPlan plan;
  RunCondition when = RunCondition::always;
  std::optional<std::string> input;
  const auto pieces = cut_at_separators(stripped);
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const bool followed = std::any_of(pieces.begin() + static_cast<long>(i) + 1, pieces.end(),
                                      [](const CommandPiece& later) { return has_words(later.text); });
    if (pieces[i].separator == "|") {
      if (!answers_licence_prompt(pieces[i].text, i + 1 < pieces.size() ? pieces[i + 1].text : "")) {
        return std::unexpected(kPipe);
      }
      input = licence_answers(pieces[i].text);
      continue;
    }
    if (auto refused = check_sub_command(pieces[i].text, followed)) return std::unexpected(std::move(*refused));
    if (has_words(pieces[i].text)) plan.commands.push_back(step_command(pieces[i].text, when, std::move(input)));
    input.reset();
    when = condition_after(pieces[i].separator);
  }
  return plan;
}

std::vector<std::string> allowed_command_lines() {
  const auto listed = [](const auto& items) {
    std::string text;
    for (const auto& item : items) text += (text.empty() ? "" : "、") + std::string(item);
    return text;
  };
  std::vector<std::string> lines = program_form_lines();
  const std::string kinds = lines.back();
  lines.pop_back();
  lines.push_back("git --version；git config --global <键> <值>（键只能是 " + listed(kGitConfigKeys) +
                  "）；git config --global --unset <键>（还可以是 " + listed(kGitConfigRemovableKeys) + "）");
  lines.push_back("rm -rf <缓存>（rm 只能删除缓存：" + listed(removable_cache_names(platform::os_name())) +
                  "）；Flutter SDK 的缓存写完整路径，用 / 分隔");
  lines.push_back("setx <名称> <值>（名称只能是 " + listed(step_variable_names(VariableUse::for_user)) +
                  "）；<名称>=<值> 命令、set <名称>=<值>、export <名称>=<值>（名称只能是 " +
                  listed(step_variable_names(VariableUse::before_program)) + "）");
  lines.push_back("yes | sdkmanager --licenses；echo y | flutter doctor --android-licenses（管道只能这样用）");
  lines.push_back(kinds);
  return lines;
}

std::optional<std::string> check_command_safety(std::string_view command) {
  auto plan = plan_command(command);
  if (plan) return std::nullopt;
  return std::move(plan.error());
}

}  // namespace ks::ai
