#include "builder/build_args.h"

#include "settings/settings.h"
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

void add_dart_defines(std::vector<std::string>& args, std::string_view defines) {
  for (const std::string_view line : split_lines(defines)) {
    const std::string_view piece = utf8::trim(line);
    if (!piece.empty() && piece.front() != '#' && piece.find('=') != std::string_view::npos) {
      args.push_back("--dart-define=" + std::string(piece));
    }
  }
}

}  // namespace

std::vector<std::string> build_args(const std::string& target, const BuildRequest& request,
                                    const std::string& build_name, const std::string& build_number) {
  std::vector<std::string> args{"build"};
  add_subcommand(args, target, request);
  args.emplace_back("--release");
  args.push_back("--build-name=" + build_name);
  args.push_back("--build-number=" + build_number);
  const std::string_view flavor = utf8::trim(request.flavor);
  if ((target == "apk" || target == "aab" || target == "ipa") && !flavor.empty()) {
    args.push_back("--flavor=" + std::string(flavor));
  }
  if (request.obfuscate) {
    args.emplace_back("--obfuscate");
    args.push_back("--split-debug-info=build/debug-info/" + target);
  }
  add_dart_defines(args, request.dartDefines);
  for (std::string& word : split_args(request.extraArgs)) args.push_back(std::move(word));
  return args;
}

}  // namespace ks
