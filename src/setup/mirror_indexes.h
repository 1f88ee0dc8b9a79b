#pragma once
// What the download mirrors and vendors publish about their archives, read as
// they publish it: Flutter's release index, the JDK mirror's folder listing
// with a digest file beside each archive, the JDK vendor's API, and the
// published digest of the pinned Android command-line tools. Each answer is
// an archive's address with the digest it must have.
#include <expected>
#include <string>
#include <string_view>

#include "setup/downloads.h"

namespace ks {

// The current stable Flutter archive of the release index.
struct FlutterRelease {
  std::string url;
  std::string label;   // version + " (" + the archive's architecture + ")"
  std::string sha256;  // empty when the index gives none
};

// The release index entry of the stable channel's commit for x64, else the
// first for another architecture.
// Messages: fetch_text's, "解析 Flutter 版本列表失败: " + error,
// "没有找到 stable 版本", "没有找到适合本机的 Flutter 安装包", "版本信息缺少下载地址".
std::expected<FlutterRelease, std::string> flutter_stable_release();

struct JdkDownload {
  std::string url;
  ExpectedDigest digest;
};

// The JDK 17 archive: the newest of the mirror's listing (by version
// numbers) that has its ".sha256.txt" beside it; else the vendor's API, with
// the checksum the API publishes for its latest archive.
// Message: "无法获取 JDK 安装包的校验值，请稍后重试".
std::expected<JdkDownload, std::string> jdk_download();

// Whether JDK archive version `a` ("17.0.9_9", "17.0.20.1_1": version
// numbers, then the build after "_") is older than `b`.
bool is_older_jdk_version(std::string_view a, std::string_view b);

}  // namespace ks
