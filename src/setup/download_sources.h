#pragma once
// Where the installers download from: the built-in mirror and vendor
// addresses (each a scheme and host, no trailing slash), kept here and
// nowhere else but for the two Flutter mirrors other areas share
// (process/flutter_mirrors.h, the defaults here), and the names of this
// system in their download paths.
//
// Builds for development and tests (KS_TEST_HOOKS) let each address be
// replaced through an environment variable, so that tests can point every
// installer at one local server: KS_JDK_MIRROR, KS_JDK_API,
// KS_ANDROID_REPOSITORY, KS_FLUTTER_STORAGE_MIRROR, KS_PUB_MIRROR, and the
// digest the local stand-in of the Android tools archive has,
// KS_ANDROID_TOOLS_SHA1. A distribution build never reads them.
#include <string>
#include <string_view>

#include "platform/host_system.h"
#include "process/flutter_mirrors.h"

namespace ks {

struct DownloadSources {
  std::string jdk_mirror;  // a mirror of Eclipse Adoptium builds
  std::string jdk_api;     // the Eclipse Adoptium API, the fall-back
  std::string android_repository;
  std::string flutter_storage;  // also FLUTTER_STORAGE_BASE_URL
  std::string pub_mirror;       // also PUB_HOSTED_URL
  // The SHA-1 the Android repository publishes for the pinned command-line
  // tools archive (kHostDownloadNames.android_tools_archive).
  std::string android_tools_sha1;
};

DownloadSources download_sources();

// A system's names in the download paths: "windows"/"linux" for the JDK
// and Flutter downloads, the pinned Android command-line tools archive (build
// 13114758) with the SHA-1 that Google's repository index
// (android/repository/repository2-3.xml, <checksum type="sha1">) publishes for
// it, and the JDK archive's extension ("zip"/"tar.gz").
struct HostDownloadNames {
  std::string_view os;
  std::string_view android_tools_archive;
  std::string_view android_tools_sha1;
  std::string_view jdk_archive_extension;
};

constexpr HostDownloadNames host_download_names(std::string_view os) {
  return os == "windows" ? HostDownloadNames{"windows", "commandlinetools-win-13114758_latest.zip",
                                             "54a582f3bf73e04253602f2d1c80bd5868aac115", "zip"}
                         : HostDownloadNames{"linux", "commandlinetools-linux-13114758_latest.zip",
                                             "5fdcc763663eefb86a5b8879697aa6088b041e70", "tar.gz"};
}

// This system's.
inline const HostDownloadNames kHostDownloadNames = host_download_names(platform::os_name());

}  // namespace ks
