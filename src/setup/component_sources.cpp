#include "setup/component_sources.h"

#include <array>

namespace ks {
namespace {

struct KnownHost {
  std::string_view host;
  std::string_view name;
  std::string_view note;  // empty, or what the user should know about reaching it
};

constexpr std::array<KnownHost, 4> kKnownHosts{{
    {"mirrors.tuna.tsinghua.edu.cn", "清华大学开源软件镜像站", ""},
    {"storage.flutter-io.cn", "Flutter 中国镜像", ""},
    {"api.adoptium.net", "Eclipse Adoptium 官方地址", "国内网络可能较慢"},
    {"dl.google.com", "Google 官方地址", "国内网络可能较慢"},
}};

// An address's host (and port): what follows the scheme.
std::string_view host_of(std::string_view address) {
  const auto scheme_end = address.find("://");
  return scheme_end == std::string_view::npos ? address : address.substr(scheme_end + 3);
}

// "名称 host，提示", or the bare host for an address this system does not know.
std::string describe(std::string_view address) {
  const std::string_view host = host_of(address);
  for (const KnownHost& known : kKnownHosts) {
    if (known.host != host) continue;
    std::string text = std::string(known.name) + " " + std::string(host);
    if (!known.note.empty()) text += "，" + std::string(known.note);
    return text;
  }
  return std::string(host);
}

}  // namespace

std::vector<ComponentSource> component_sources(const DownloadSources& sources) {
  return {
      {"jdk", describe(sources.jdk_mirror) + "（不通时改用 " + describe(sources.jdk_api) + "）"},
      {"flutter", describe(sources.flutter_storage)},
      {"android", describe(sources.android_repository)},
      {"git", "winget（Windows 自带的应用安装程序），安装包来自 GitHub"},
      {"vs", "winget（Windows 自带的应用安装程序），安装包来自微软"},
  };
}

}  // namespace ks
