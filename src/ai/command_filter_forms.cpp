#include "ai/command_filter_forms.h"

#include <algorithm>
#include <array>
#include <map>
#include <vector>

#include "ai/step_variables.h"
#include "util/ascii.h"

namespace ks::ai {
namespace {

constexpr const char* kDependencyChange = "不允许修改项目依赖或创建项目";
constexpr const char* kEchoBackslash = "echo 的参数不能含有反斜杠";

std::string refused_form(std::string_view program, std::string_view word) {
  return "不允许执行 " + std::string(program) + (word.empty() ? "" : " ") + std::string(word) +
         "（只能用修复打包环境所需的子命令和选项）";
}

// The kinds of value a form may take, written "<kind>" in a form.
enum class Kind {
  path,
  jdk_folder,
  android_sdk_folder,
  known_android_sdk,
  android_studio_folder,
  text,
  any,
  sdk_package,
  pub_package,
  version,
  winget_id
};

struct KindName {
  std::string_view written;  // as a form writes it
  Kind kind;
  std::string_view meaning;  // what the AI service is told it stands for
};

const std::vector<KindName> kKinds = {
    {"<path>", Kind::path, "本机路径"},
    {"<jdk>", Kind::jdk_folder, "已有的 JDK 文件夹的完整路径"},
    {"<android-sdk>", Kind::android_sdk_folder, "已有的 Android SDK 文件夹的完整路径"},
    {"<this-android-sdk>", Kind::known_android_sdk, "正在使用的 Android SDK 文件夹的完整路径"},
    {"<android-studio>", Kind::android_studio_folder, "Android Studio 安装文件夹的完整路径"},
    {"<text>", Kind::text, "不以 - 开头的文字"},
    {"<any>", Kind::any, "任意文字"},
    {"<sdk-package>", Kind::sdk_package, "SDK 包名，如 platform-tools"},
    {"<pub-package>", Kind::pub_package, "pub 包名"},
    {"<version>", Kind::version, "版本号"},
    {"<winget-id>", Kind::winget_id, "Microsoft.VisualStudio.2022.BuildTools 或 Git.Git"}};

Kind kind_written(std::string_view written) { return std::ranges::find(kKinds, written, &KindName::written)->kind; }

// The packages that the installers install through winget.
constexpr std::array kWingetIds = {"Microsoft.VisualStudio.2022.BuildTools", "Git.Git"};

bool only(std::string_view text, std::string_view extra) {
  return std::ranges::all_of(
      text, [&](char c) { return is_ascii_letter(c) || is_ascii_digit(c) || extra.find(c) != std::string_view::npos; });
}

// A local folder or file: never an option, a network share or an address.
bool is_local_path(std::string_view value) {
  return !value.empty() && !value.starts_with('-') && !is_network_path(value) && !value.contains("://");
}

bool fits(Kind kind, std::string_view value) {
  switch (kind) {
    case Kind::path: return is_local_path(value);
    case Kind::jdk_folder: return names_jdk_folder(value);
    case Kind::android_sdk_folder: return names_android_sdk_folder(value);
    case Kind::known_android_sdk: return names_known_android_sdk(value);
    case Kind::android_studio_folder: return names_android_studio_folder(value);
    case Kind::text: return !value.starts_with('-');
    case Kind::any: return true;
    case Kind::sdk_package: return !value.empty() && !value.starts_with('-') && only(value, "._;-");
    case Kind::pub_package: {
      const std::string_view name = value.substr(0, value.find(':'));
      const std::string_view constraint = value.substr(name.size());
      return !name.empty() && only(name, "_") && name == ascii_lower(name) &&
             (constraint.empty() || (constraint.size() > 1 && only(constraint.substr(1), ".^+-")));
    }
    case Kind::version: return !value.empty() && is_ascii_digit(value[0]) && only(value, ".");
    case Kind::winget_id: return std::ranges::find(kWingetIds, value) != kWingetIds.end();
  }
  return false;
}

// A form as written in the table: literal words, then "<kind>" values (the
// last may end in "..." for one or more) and "[-option]" or
// "[-option=<kind>]" options that may stand anywhere after the literal words;
// an option's value follows it as the next word or after "=".
struct Form {
  std::vector<std::string_view> words;
  std::vector<Kind> values;
  bool last_repeats = false;
  std::map<std::string_view, std::optional<Kind>, std::less<>> options;
};

Form read_form(std::string_view text) {
  Form form;
  while (!text.empty()) {
    const std::size_t blank = text.find(' ');
    std::string_view token = text.substr(0, blank);
    text = blank == std::string_view::npos ? std::string_view() : text.substr(blank + 1);
    if (token.starts_with('[')) {
      token = token.substr(1, token.size() - 2);
      const std::size_t equals = token.find('=');
      if (equals == std::string_view::npos) {
        form.options.emplace(token, std::nullopt);
      } else {
        form.options.emplace(token.substr(0, equals), kind_written(token.substr(equals + 1)));
      }
    } else if (token.starts_with('<')) {
      form.last_repeats = token.ends_with("...");
      if (form.last_repeats) token.remove_suffix(3);
      form.values.push_back(kind_written(token));
    } else {
      form.words.push_back(token);
    }
  }
  return form;
}

// Where the arguments leave the form: the index of the first argument that
// does not fit (the number of arguments when one is missing), or nothing when
// they make the form.
std::optional<std::size_t> mismatch(const Form& form, const std::vector<std::string>& args) {
  std::size_t at = 0;
  for (; at < form.words.size(); ++at) {
    if (at >= args.size() || args[at] != form.words[at]) return at;
  }
  std::size_t values = 0;
  for (; at < args.size(); ++at) {
    const std::string& arg = args[at];
    const auto option = form.options.find(std::string_view(arg).substr(0, arg.find('=')));
    if (option != form.options.end() && arg.starts_with('-')) {
      const bool joined = arg.contains('=');
      if (!option->second && !joined) continue;
      if (!option->second) return at;
      if (!joined && ++at >= args.size()) return at;
      if (!fits(*option->second, joined ? std::string_view(arg).substr(arg.find('=') + 1) : args[at])) return at;
      continue;
    }
    const bool repeated = form.last_repeats && values >= form.values.size() && values > 0;
    const std::size_t slot = repeated ? form.values.size() - 1 : values;
    if (slot >= form.values.size() || !fits(form.values[slot], arg)) return at;
    ++values;
  }
  if (values < form.values.size()) return args.size();
  return std::nullopt;
}

struct ProgramForms {
  std::string_view program;
  std::vector<std::string_view> forms;
};

const std::vector<ProgramForms> kProgramForms = {
    {"flutter",
     {"--version", "doctor [-v] [--verbose] [--android-licenses]", "clean", "pub", "packages", "pub get [--offline]",
      "packages get [--offline]", "pub cache clean [-f] [--force]", "pub cache repair",
      "precache [--android] [--ios] [--web] [--windows] [--macos] [--linux] [--universal] [-f] [--force]",
      "upgrade [--force]",
      "config [--android-sdk=<android-sdk>] [--jdk-dir=<jdk>] [--android-studio-dir=<android-studio>] [--list] "
      "[--no-analytics] "
      "[--clear-features] [--enable-web] [--no-enable-web] [--enable-android] [--no-enable-android] [--enable-ios] "
      "[--no-enable-ios] [--enable-windows-desktop] [--no-enable-windows-desktop] [--enable-macos-desktop] "
      "[--no-enable-macos-desktop] [--enable-linux-desktop] [--no-enable-linux-desktop]"}},
    {"dart", {"--version", "pub get [--offline]", "pub cache clean [-f] [--force]", "pub cache repair"}},
    {"pod", {"--version", "install [--repo-update] [--verbose]", "repo update", "cache clean [--all]"}},
    {"gem",
     {"--version", "-v", "install cocoapods [--user-install] [-v=<version>]", "update cocoapods [--user-install]"}},
    {"sdkmanager",
     {"--version", "--list [--sdk_root=<this-android-sdk>]", "--licenses [--sdk_root=<this-android-sdk>]",
      "--update [--sdk_root=<this-android-sdk>]", "<sdk-package>... [--sdk_root=<this-android-sdk>]",
      "--install <sdk-package>... [--sdk_root=<this-android-sdk>]"}},
    {"avdmanager",
     {"list", "list avd [-c] [--compact]", "list target [-c] [--compact]", "list device [-c] [--compact]"}},
    {"xcodebuild", {"-version", "-license accept", "-runFirstLaunch"}},
    {"xcode-select", {"--version", "-v", "-p", "--print-path", "-s <path>", "--switch <path>", "--install"}},
    {"keytool",
     {"-list [-v] [-rfc] [-cacerts] [-keystore=<path>] [-storepass=<text>] [-storetype=<text>] [-alias=<text>]",
      "-printcert [-v] [-rfc] [-file=<path>] [-jarfile=<path>]"}},
    {"gradle", {"--version", "-v", "--stop", "clean [--no-daemon] [--refresh-dependencies] [--stacktrace]"}},
    {"gradlew", {"--version", "-v", "--stop", "clean [--no-daemon] [--refresh-dependencies] [--stacktrace]"}},
    {"winget",
     {"--version", "-v",
      "install <winget-id> [-e] [--exact] [--silent] [--accept-package-agreements] [--accept-source-agreements]",
      "install --id <winget-id> [-e] [--exact] [--silent] [--accept-package-agreements] "
      "[--accept-source-agreements]"}},
    {"cd", {"", "<path>", "/d <path>"}},
    {"echo", {"", "<any>..."}},
    {"which", {"<any>..."}},
    {"where", {"<any>..."}},
    {"setx", {}},  // the tool chain's variables, below
};

// flutter's arguments as its batch file receives them: cmd also ends an
// argument at "," and "=".
std::vector<std::string> batch_tokens(const std::vector<std::string>& args) {
  std::vector<std::string> tokens;
  for (const std::string& arg : args) {
    std::size_t start = 0;
    while (start <= arg.size()) {
      std::size_t end = arg.find_first_of(",=", start);
      if (end == std::string::npos) end = arg.size();
      if (end > start) tokens.push_back(arg.substr(start, end - start));
      start = end + 1;
    }
  }
  return tokens;
}

// The tokens from `from` on that flutter may take as its sub-command: the
// first one that is not an option and, while an option that may take a value
// stands right before the one found, the next one too.
std::vector<std::size_t> subcommand_candidates(const std::vector<std::string>& tokens, std::size_t from) {
  std::vector<std::size_t> found;
  for (std::size_t i = from; i < tokens.size(); ++i) {
    if (tokens[i].starts_with('-')) continue;
    found.push_back(i);
    if (i == from || !tokens[i - 1].starts_with('-')) break;
  }
  return found;
}

// Whether pub, reached from `at` (flutter's "pub" or "packages"), may change
// the project's dependencies; "pub pub …" passes on to Dart's pub.
bool pub_changes_dependencies(const std::vector<std::string>& tokens, std::size_t at) {
  for (const std::size_t sub : subcommand_candidates(tokens, at + 1)) {
    if (tokens[sub] == "add" || tokens[sub] == "remove" || tokens[sub] == "upgrade") return true;
    if (tokens[sub] == "pub" && pub_changes_dependencies(tokens, sub)) return true;
  }
  return false;
}

// Whether flutter's or dart's arguments create a project or change its
// dependencies through pub (flutter also calls it "packages").
bool changes_dependencies(std::string_view program, const std::vector<std::string>& tokens) {
  return std::ranges::any_of(subcommand_candidates(tokens, 0), [&](std::size_t at) {
    const bool pub = tokens[at] == "pub" || (program == "flutter" && tokens[at] == "packages");
    return (program == "flutter" && tokens[at] == "create") || (pub && pub_changes_dependencies(tokens, at));
  });
}

std::optional<std::string> check_forms(std::string_view program, const std::vector<std::string_view>& forms,
                                       const std::vector<std::string>& args) {
  std::size_t furthest = 0;
  for (const std::string_view text : forms) {
    const auto left = mismatch(read_form(text), args);
    if (!left) return std::nullopt;
    furthest = std::max(furthest, *left);
  }
  return refused_form(program, args.empty() ? "" : args[std::min(furthest, args.size() - 1)]);
}

std::optional<std::string> check_setx(const std::vector<std::string>& args) {
  if (args.empty() || !is_step_variable(args[0], VariableUse::for_user)) {
    return refused_form("setx", args.empty() ? "" : args[0]);
  }
  if (args.size() != 2) return refused_form("setx", args.back());
  return check_step_variable_value(args[0], args[1]);
}

// flutter's words without its leading -v and --verbose.
std::vector<std::string> without_global_options(std::vector<std::string> words) {
  const auto first = std::ranges::find_if(words, [](const std::string& w) { return w != "-v" && w != "--verbose"; });
  words.erase(words.begin(), first);
  return words;
}

const ProgramForms* forms_of(std::string_view name) {
  const auto found = std::ranges::find(kProgramForms, name, &ProgramForms::program);
  return found == kProgramForms.end() ? nullptr : &*found;
}

}  // namespace

bool is_tool_chain_program(std::string_view name) { return forms_of(name) != nullptr; }

std::optional<std::string> check_program_form(std::string_view name, const std::vector<std::string>& args) {
  const ProgramForms* program = forms_of(name);
  if (!program) return refused_form(name, "");
  if (name == "setx") return check_setx(args);
  if (name == "echo" && std::ranges::any_of(args, [](const std::string& arg) { return arg.contains('\\'); })) {
    return kEchoBackslash;
  }
  const std::vector<std::string> tokens = batch_tokens(args);
  if ((name == "flutter" || name == "dart") && changes_dependencies(name, tokens)) return kDependencyChange;
  if (name != "flutter") return check_forms(name, program->forms, args);
  // The pieces cmd cuts flutter's words into must make a form, and so must
  // the words as written: its batch file hands them on whole.
  if (auto refused = check_forms(name, program->forms, without_global_options(tokens))) return refused;
  return check_forms(name, program->forms, without_global_options(args));
}

std::vector<std::string> program_form_lines() {
  std::vector<std::string> lines;
  std::string used_kinds;
  for (const ProgramForms& program : kProgramForms) {
    std::string line;
    for (const std::string_view form : program.forms) {
      line += (line.empty() ? "" : "；") + std::string(program.program) + (form.empty() ? "" : " ") + std::string(form);
      used_kinds += form;
    }
    if (!line.empty()) lines.push_back(line);
  }
  std::string meanings;
  for (const KindName& kind : kKinds) {
    if (!used_kinds.contains(kind.written)) continue;
    meanings += (meanings.empty() ? "" : "；") + std::string(kind.written) + "：" + std::string(kind.meaning);
  }
  lines.push_back(meanings);
  return lines;
}

bool is_licence_command(std::string_view name, const std::vector<std::string>& args) {
  if (name == "sdkmanager") {
    return std::ranges::find(args, "--licenses") != args.end() && !check_program_form(name, args);
  }
  return name == "flutter" && std::ranges::find(args, "--android-licenses") != args.end() &&
         !check_program_form(name, args);
}

}  // namespace ks::ai
