#pragma once
// Where the installers download from: the built-in mirror and vendor
// addresses (each a scheme and host, no trailing slash), kept here and
// nowhere else, and the names of this system in their download paths.
//
// Builds for development and tests (KS_TEST_HOOKS) let each address be
// replaced through an environment variable, so that tests can point every
// installer at one local server: KS_JDK_MIRROR, KS_JDK_API,
// KS_ANDROID_REPOSITORY, KS_FLUTTER_STORAGE_MIRROR, KS_PUB_MIRROR. A
// distribution build never reads them.
#include <string>
#include <string_view>

#include "platform/host_system.h"

namespace ks {

// The mirrors the tool points Flutter at: the pub package mirror
// (PUB_HOSTED_URL) and the Flutter storage mirror (FLUTTER_STORAGE_BASE_URL).
// Installers set both variables, repair steps default to the first, and the
// AI assistant is told about both.
inline constexpr std::string_view kPubMirror = "https://pub.flutter-io.cn";
inline constexpr std::string_view kFlutterStorageMirror = "https://storage.flutter-io.cn";

struct DownloadSources {
  std::string jdk_mirror;       // a mirror of Eclipse Adoptium builds
  std::string jdk_api;          // the Eclipse Adoptium API, the fall-back
  std::string android_repository;
  std::string flutter_storage;  // also FLUTTER_STORAGE_BASE_URL
  std::string pub_mirror;       // also PUB_HOSTED_URL
  bool allow_loopback_http = false;  // test builds: http://127.0.0.1 addresses
};

DownloadSources download_sources();

// A system's names in the download paths: "windows"/"linux" for the JDK
// and Flutter downloads, "win"/"linux" for the Android command-line tools,
// and the JDK archive's extension ("zip"/"tar.gz").
struct HostDownloadNames {
  std::string_view os;
  std::string_view android_os;
  std::string_view jdk_archive_extension;
};

constexpr HostDownloadNames host_download_names(std::string_view os) {
  return os == "windows" ? HostDownloadNames{"windows", "win", "zip"} : HostDownloadNames{"linux", "linux", "tar.gz"};
}

// This system's.
inline const HostDownloadNames kHostDownloadNames = host_download_names(platform::os_name());

}  // namespace ks
