/*
 * Builds the download addresses afresh on each call: built-in defaults first, then, in
 * KS_TEST_HOOKS builds only, replacements from the environment.
 */
#include "setup/download_sources.h"

#include "platform/environment.h"

namespace ks {

DownloadSources download_sources() {
  DownloadSources sources{
      .jdk_mirror = "https://mirrors.tuna.tsinghua.edu.cn",
      .jdk_api = "https://api.adoptium.net",
      .android_repository = "https://dl.google.com",
      .flutter_storage = std::string(kFlutterStorageMirror),
      .pub_mirror = std::string(kPubMirror),
      .android_tools_sha1 = std::string(kHostDownloadNames.android_tools_sha1),
  };
#ifdef KS_TEST_HOOKS
  // The pointers lead into the local sources, so writing through them changes the value returned.
  const std::pair<const char*, std::string*> overrides[] = {
      {"KS_JDK_MIRROR", &sources.jdk_mirror},
      {"KS_JDK_API", &sources.jdk_api},
      {"KS_ANDROID_REPOSITORY", &sources.android_repository},
      {"KS_FLUTTER_STORAGE_MIRROR", &sources.flutter_storage},
      {"KS_PUB_MIRROR", &sources.pub_mirror},
      {"KS_ANDROID_TOOLS_SHA1", &sources.android_tools_sha1},
  };
  for (const auto& [name, address] : overrides) {
    // An unset variable keeps its default, so one address can be replaced alone.
    if (auto value = platform::env_get(name)) *address = *value;
  }
#endif
  return sources;
}

}  // namespace ks
