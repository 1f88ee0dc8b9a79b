// Where the environment card says each component is downloaded from: the
// addresses the installers really use, named for the user.
#include "setup/component_sources.h"

#include <gtest/gtest.h>

#include "support/scoped_env.h"

namespace ks {
namespace {

std::vector<std::pair<std::string, std::string>> pairs(const std::vector<ComponentSource>& sources) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const ComponentSource& source : sources) out.emplace_back(source.id, source.source);
  return out;
}

TEST(ComponentSources, NameTheBuiltInAddressesTheInstallersUse) {
  test::ScopedEnv env;
  for (const char* name : {"KS_JDK_MIRROR", "KS_JDK_API", "KS_ANDROID_REPOSITORY", "KS_FLUTTER_STORAGE_MIRROR"}) {
    env.unset(name);
  }
  EXPECT_EQ(pairs(component_sources(download_sources())),
            (std::vector<std::pair<std::string, std::string>>{
                {"jdk",
                 "清华大学开源软件镜像站 mirrors.tuna.tsinghua.edu.cn（不通时改用 Eclipse Adoptium 官方地址 "
                 "api.adoptium.net，国内网络可能较慢）"},
                {"flutter", "Flutter 中国镜像 storage.flutter-io.cn"},
                {"android", "Google 官方地址 dl.google.com，国内网络可能较慢"},
                {"git", "winget（Windows 自带的应用安装程序），安装包来自 GitHub"},
                {"vs", "winget（Windows 自带的应用安装程序），安装包来自微软"},
            }));
}

// A replaced address (a test build's local mirror) is shown as it is.
TEST(ComponentSources, ShowAnUnknownAddressAsItsHost) {
  DownloadSources sources = download_sources();
  sources.android_repository = "http://127.0.0.1:8080";
  sources.flutter_storage = "https://mirror.example.com";
  const auto described = pairs(component_sources(sources));
  EXPECT_EQ(described[1], (std::pair<std::string, std::string>{"flutter", "mirror.example.com"}));
  EXPECT_EQ(described[2], (std::pair<std::string, std::string>{"android", "127.0.0.1:8080"}));
}

}  // namespace
}  // namespace ks
