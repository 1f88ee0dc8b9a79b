#pragma once
// Where each installable component's download comes from, as the
// environment card tells the user: the address its installer uses
// (download_sources.h, so a test build's replaced address shows too), named
// for the user, and whether the user's network may find it slow. Plain
// values, any thread, no errors.
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "setup/download_sources.h"
#include "util/record.h"

namespace ks {

struct ComponentSource {
  std::string id;      // a setup component's id (installers.h)
  std::string source;  // e.g. "清华大学开源软件镜像站 mirrors.tuna.tsinghua.edu.cn"
  static constexpr std::string_view record_name = "ComponentSource";
  static constexpr auto fields =
      std::tuple{field("id", &ComponentSource::id), field("source", &ComponentSource::source)};
};

// The components this system downloads, in install order: jdk, flutter,
// android (its SDK manager fetches from the same repository), git and vs
// (through winget). Xcode and CocoaPods have no download here.
std::vector<ComponentSource> component_sources(const DownloadSources& sources);

}  // namespace ks
