/*
 * Turns a build request into the argument list that follows the Flutter command, in three variants
 * that differ only in how the dart-defines appear. build_args, build_args_with_defines_file and
 * shown_build_args all go through args_with and pass it a callback that adds the defines, so the
 * logged line keeps the same order as the real one. The defines come from one parser,
 * dart_defines, whose guarantee that each entry holds "=" the key and value splitting relies on.
 * No state is shared; only target_guard reads anything outside its parameters.
 */
#include "builder/build_args.h"

#include <functional>

#include "settings/settings.h"
#include "util/ascii.h"
#include "util/json.h"
#include "util/split_args.h"
#include "util/text_lines.h"
#include "util/utf8.h"

namespace ks {

std::string target_label(std::string_view target) {
  if (target == "windows") return "Windows";
  if (target == "macos") return "macOS";
  if (target == "ipa") return "iOS IPA";
  if (target == "aab") return "Android AAB";
  if (target == "apk") return "Android APK";
  return std::string(target);
}

// Refuses just two cases; any other id, even an unknown one, passes. A remote host or user made of
// blanks counts as missing.
std::optional<std::string> target_guard(std::string_view target) {
  if (target == "macos") return "macOS 只能在 Mac 电脑上打包";
  if (target == "ipa") {
    const Settings settings = load_settings();
    if (utf8::trim(settings.remote.host).empty() || utf8::trim(settings.remote.user).empty()) {
      return "在 Windows 上打包 iOS 需要一台 Mac：请在「设置 → 远程 Mac」里配置";
    }
  }
  return std::nullopt;
}

namespace {

// For "ipa", iosNoCodesign wins and the export method is then ignored. An id outside the three
// mobile ones becomes the subcommand as it stands, so "windows" gives "build windows".
void add_subcommand(std::vector<std::string>& args, const std::string& target, const BuildRequest& request) {
  if (target == "apk") {
    args.emplace_back("apk");
    if (request.splitPerAbi) args.emplace_back("--split-per-abi");
  } else if (target == "aab") {
    args.emplace_back("appbundle");
  } else if (target == "ipa") {
    args.emplace_back("ipa");
    if (request.iosNoCodesign) {
      args.emplace_back("--no-codesign");
    } else if (!request.iosExportMethod.empty()) {
      args.push_back("--export-method=" + request.iosExportMethod);
    }
  } else {
    args.push_back(target);
  }
}

using AddDefines = std::function<void(std::vector<std::string>& args, const std::vector<std::string>& defines)>;

std::vector<std::string> args_with(const std::string& target, const BuildRequest& request,
                                   const std::string& build_name, const std::string& build_number,
                                   const AddDefines& add_defines) {
  std::vector<std::string> args{"build"};
  add_subcommand(args, target, request);
  args.emplace_back("--release");
  args.push_back("--build-name=" + build_name);
  args.push_back("--build-number=" + build_number);
  const std::string_view flavor = utf8::trim(request.flavor);
  // The flavor is dropped without a message for desktop targets.
  if ((target == "apk" || target == "aab" || target == "ipa") && !flavor.empty()) {
    args.push_back("--flavor=" + std::string(flavor));
  }
  if (request.obfuscate) {
    args.emplace_back("--obfuscate");
    // One symbol folder per target, such as build/debug-info/apk, so that targets of the same run
    // don't write over each other's files.
    args.push_back("--split-debug-info=build/debug-info/" + target);
  }
  if (const auto defines = dart_defines(request.dartDefines); !defines.empty()) add_defines(args, defines);
  for (std::string& word : split_args(request.extraArgs)) args.push_back(std::move(word));
  return args;
}

// The part of a define before its first "=".
std::string_view define_key(std::string_view define) { return define.substr(0, define.find('=')); }

// The number at the start of `text`, which then starts after it; nothing
// without a digit there.
std::optional<int> leading_number(std::string_view& text) {
  int number = 0;
  std::size_t digits = 0;
  for (; digits < text.size() && is_ascii_digit(text[digits]); ++digits) {
    // Growth stops at six digits, which keeps the int from overflowing, while the loop still
    // consumes every digit: "12345678" gives 123456 and leaves nothing behind.
    if (number < 100000) number = number * 10 + (text[digits] - '0');
  }
  if (digits == 0) return std::nullopt;
  text.remove_prefix(digits);
  return number;
}

}  // namespace

std::vector<std::string> dart_defines(std::string_view lines) {
  std::vector<std::string> defines;
  for (const std::string_view line : split_lines(lines)) {
    const std::string_view piece = utf8::trim(line);
    // The "#" test looks at the trimmed line, so an indented comment is skipped too; a "#" later
    // in the line stays part of the value.
    if (!piece.empty() && piece.front() != '#' && piece.find('=') != std::string_view::npos) {
      defines.emplace_back(piece);
    }
  }
  return defines;
}

std::string dart_defines_json(std::string_view lines) {
  Json object = Json::object();
  for (const std::string& define : dart_defines(lines)) {
    const std::string_view key = define_key(define);
    // The split is at the first "=", so "URL=a=b" gives key "URL" and value "a=b". "A=" gives an
    // empty value, as substr may start right at the end.
    object[std::string(key)] = define.substr(key.size() + 1);
  }
  return object.dump();
}

// Compares numbers, not text, so 3.10 counts as later than 3.7. "3.24.5" gives major 3, then minor
// 24, and passes; "3" has no minor part and "v3.7" no leading digit, so both give false.
bool reads_dart_define_file(std::string_view flutter_version) {
  std::string_view rest = flutter_version;
  const auto major = leading_number(rest);
  if (!major || !rest.starts_with('.')) return false;
  rest.remove_prefix(1);
  const auto minor = leading_number(rest);
  if (!minor) return false;
  return *major > 3 || (*major == 3 && *minor >= 7);
}

std::vector<std::string> build_args(const std::string& target, const BuildRequest& request,
                                    const std::string& build_name, const std::string& build_number) {
  return args_with(target, request, build_name, build_number, [](auto& args, const auto& defines) {
    for (const std::string& define : defines) args.push_back("--dart-define=" + define);
  });
}

std::vector<std::string> build_args_with_defines_file(const std::string& target, const BuildRequest& request,
                                                      const std::string& build_name, const std::string& build_number,
                                                      const std::string& defines_file) {
  // The callback ignores the defines it gets: their values must already be in the file, which the
  // caller writes beforehand.
  return args_with(target, request, build_name, build_number,
                   [&](auto& args, const auto&) { args.push_back("--dart-define-from-file=" + defines_file); });
}

std::vector<std::string> shown_build_args(const std::string& target, const BuildRequest& request,
                                          const std::string& build_name, const std::string& build_number) {
  return args_with(target, request, build_name, build_number, [](auto& args, const auto& defines) {
    for (const std::string& define : defines) {
      args.push_back("--dart-define=" + std::string(define_key(define)) + "=***");
    }
  });
}

}  // namespace ks
