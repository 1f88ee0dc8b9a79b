#pragma once
// Downloads for the component installers: an archive into the setup folder
// with live progress, checked against its published digest, and a short text
// (an index, a folder listing). Both ride out a network that drops a
// connection now and then: a failed try is made again after a wait, and an
// archive that broke off part way goes on from where it stopped where the
// server allows it. Run on the setup worker thread; each failure is one
// message for the installation log.
#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "process/process_runner.h"
#include "util/digest.h"

namespace ks {

// A digest a download must have, as lower-case hex.
struct ExpectedDigest {
  DigestKind kind = DigestKind::sha256;
  std::string hex;
};

// How a download copes with the network: the tries after the first one
// (made when the network failed or the server was briefly unable to answer),
// how long making a connection may take, and the wait before the first retry,
// doubled before each next one.
struct RetryPolicy {
  int retries = 0;
  std::chrono::milliseconds connect_limit{0};
  std::chrono::milliseconds first_wait{0};
};
inline constexpr RetryPolicy kArchiveRetries{3, std::chrono::seconds(20), std::chrono::seconds(1)};
inline constexpr RetryPolicy kTextRetries{2, std::chrono::seconds(15), std::chrono::seconds(1)};

// The user's temporary folder joined with "kestrin-setup": downloads land
// here and are deleted by their installers once unpacked. Without a
// temporary folder, the message of ks::temporary_folder.
std::expected<std::filesystem::path, std::string> setup_folder();

// Downloads `url` (redirects followed, https only) into `destination`, which
// is deleted first, with "progress" log lines; stops when the task is
// cancelled, also while it waits to try again. Each retry is a "warn" line
// "下载中断，第 N 次重试…" after the reason at "stderr"; a retry asks for the
// rest of what broke off (a range request) and starts again when the server
// sends the whole file instead. With `digest` the whole file must have that
// digest. Nothing is left behind on failure.
// Messages: "下载失败，请检查网络后重试" (": " + the last reason once the
// retries are spent), "已取消", "保存下载文件失败: " + error,
// "下载的文件校验失败，请重试".
std::expected<void, std::string> download_file(TaskContext& context, const std::string& url,
                                               const std::filesystem::path& destination,
                                               const std::optional<ExpectedDigest>& digest = std::nullopt,
                                               const RetryPolicy& policy = kArchiveRetries);

// The body of a short download (an index, a folder listing), tried again as
// `policy` says.
// Message: "访问 " + url + " 失败: " + the reason.
std::expected<std::string, std::string> fetch_text(const std::string& url, const RetryPolicy& policy = kTextRetries);

}  // namespace ks
