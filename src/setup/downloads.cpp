/*
 * Fetches remote files to disk, resuming a broken transfer, and short texts into memory.
 * download_file owns one DownloadState for the whole job, and transfer_into gives the HTTP client
 * callbacks that write into it, so a retry finds the bytes, the digest and any write error of the
 * try before. The order matters: take_head must decide whether a reply continues the file or
 * restarts it before DownloadState::save appends a piece. The digest is compared after the file is
 * closed, and a failed download is closed and deleted.
 */
#include "setup/downloads.h"

#include <chrono>
#include <cstdio>

#include "platform/files.h"
#include "util/error_text.h"
#include "util/files.h"
#include "util/http_client.h"

namespace ks {
namespace {

namespace fs = std::filesystem;

constexpr const char* kDownloadFailed = "下载失败，请检查网络后重试";

// A "progress" log line each time the whole percentage grows (each further
// MiB when the size is unknown).
class ProgressLog {
 public:
  explicit ProgressLog(const TaskContext& context) : context_(context) {}
  // Both counts are for the whole file, not for one reply. 1500 of 4000 bytes gives 37, and
  // nothing more is logged until the result is no longer 37. The test is for a difference, so a
  // transfer that restarts from the first byte logs its smaller percentages again.
  void update(std::uint64_t received, std::uint64_t total) {
    if (total > 0) {
      const int percent = static_cast<int>(received * 100 / total);
      if (percent == last_) return;
      last_ = percent;
      emit_log(context_, "progress", "下载进度 " + std::to_string(percent) + "%");
    } else if (received >= next_unsized_report_) {
      // Counted from what has arrived, not from the previous mark: a report at 1.5 MiB sets the
      // next at 2.5 MiB, so one large piece gives one line and not several.
      next_unsized_report_ = received + (1u << 20);
      char text[64];
      std::snprintf(text, sizeof text, "已下载 %.1f MB", static_cast<double>(received) / (1u << 20));
      emit_log(context_, "progress", text);
    }
  }

 private:
  const TaskContext& context_;
  int last_ = -1;
  std::uint64_t next_unsized_report_ = 1u << 20;
};

// The file being downloaded and the digest of what it holds, kept across
// tries so that a retry can go on where the last one broke off.
class DownloadState {
 public:
  DownloadState(const fs::path& destination, DigestKind kind) : destination_(destination), kind_(kind), digest_(kind) {}

  std::error_code open() {
    auto file = platform::create_new_file(destination_);
    if (!file) return file.error();
    file_ = std::move(*file);
    return {};
  }
  // Empties the file and the digest, for a reply that starts at the first byte.
  std::error_code start_over() {
    // Closed before the removal, because Windows normally keeps a file's name in use while a
    // handle to it is open, and open() needs that name again.
    file_.close();
    remove_quietly(destination_);
    // Digest and count go back together with the file; bytes of the abandoned try left in either
    // would spoil the final comparison or the next range request.
    digest_ = StreamingDigest(kind_);
    saved_ = 0;
    return open();
  }
  // Keeps file, digest and count in step: the last two grow only after the write succeeded. The
  // callback can return no more than a bool, so the error itself waits in write_error for
  // transfer_into.
  bool save(std::string_view piece) {
    if (auto written = file_.write_all(piece); !written) {
      write_error = written.error();
      return false;
    }
    digest_.update(piece);
    saved_ += piece.size();
    return true;
  }
  std::uint64_t saved() const { return saved_; }
  std::error_code close() { return file_.close(); }
  std::string digest_hex() { return digest_.hex(); }

  std::error_code write_error;
  bool cancelled = false;
  // Bytes the file held when the reply now arriving began, once its head
  // was taken.
  std::optional<std::uint64_t> reply_start;

 private:
  // A reference, so the path handed to the constructor must outlive this object.
  const fs::path& destination_;
  DigestKind kind_;
  platform::FileHandle file_;
  StreamingDigest digest_;
  std::uint64_t saved_ = 0;
};

// Whether a partial reply goes on exactly where the file ends
// ("Content-Range: bytes START-END/TOTAL").
bool continues_at(const http::ReplyHead& head, std::uint64_t offset) {
  const auto range = head.header("Content-Range");
  // The dash ends the number: with 100 bytes saved, "bytes 100-499/500" matches but "bytes
  // 1000-1499/1500" does not. A reply without the header counts as no match.
  return range && range->starts_with("bytes " + std::to_string(offset) + "-");
}

// Takes the reply's head: an error status is not saved; a reply with the
// whole file empties what an earlier try left.
bool take_head(const http::ReplyHead& head, DownloadState& state) {
  if (head.status < 200 || head.status >= 300) return false;
  if (head.status == 206) {
    // Refused before anything is written, since appending a range that begins elsewhere would
    // leave a gap or repeat bytes.
    if (!continues_at(head, state.saved())) return false;
  } else if (state.saved() > 0) {
    if (auto error = state.start_over()) {
      state.write_error = error;
      return false;
    }
  }
  // Read after a possible start_over, so it is 0 for a whole file and, say, 300 for a range that
  // continues 300 saved bytes.
  state.reply_start = state.saved();
  return true;
}

// The callbacks capture reference parameters, so they refer to the caller's own objects and stay
// valid after this returns, but only as long as context, state and progress live.
http::Request download_request(TaskContext& context, const std::string& url, const RetryPolicy& policy,
                               DownloadState& state, ProgressLog& progress) {
  http::Request request;
  request.url = url;
  request.follow_redirects = true;
  request.allow_loopback_http = http::kLoopbackHttpForTests;
  request.deadline = std::chrono::hours(6);
  request.stall_limit = std::chrono::seconds(60);
  request.connect_limit = policy.connect_limit;
  request.on_head = [&state](const http::ReplyHead& head) { return take_head(head, state); };
  request.on_body = [&state](std::string_view piece) { return state.save(piece); };
  request.on_progress = [&](std::uint64_t received, std::uint64_t total) {
    if (context.cancelled()) {
      state.cancelled = true;
      return false;
    }
    // The client's counts cover this reply only, so the bytes already on disk are added to both:
    // with 300 saved and 200 of the remaining 700 received, 500 of 1000 gives 50%. An unknown size
    // must stay 0, or the offset alone would pass for the total.
    if (state.reply_start) progress.update(*state.reply_start + received, total > 0 ? *state.reply_start + total : 0);
    return true;
  };
  return request;
}

// Fetches the file, trying again as the policy says.
std::expected<void, std::string> transfer_into(TaskContext& context, const std::string& url, const RetryPolicy& policy,
                                               DownloadState& state) {
  ProgressLog progress(context);
  http::Request request = download_request(context, url, policy, state, progress);
  http::Retries retries{policy.retries, policy.first_wait, nullptr, [&context] { return context.cancelled(); }};
  // Prepares the next try by editing the same request object that is passed to the exchange below,
  // which must therefore read its headers anew for each try.
  retries.on_retry = [&](int retry, const std::string& reason) {
    emit_log(context, "stderr", reason);
    emit_log(context, "warn", "下载中断，第 " + std::to_string(retry) + " 次重试…");
    // Progress stays silent until take_head accepts the new reply; the old offset may no longer
    // fit.
    state.reply_start.reset();
    // Range is the only header set here; clearing first keeps a third try from carrying two of
    // them. With 300 bytes saved the new one reads "bytes=300-".
    request.headers.clear();
    if (state.saved() > 0) request.headers.emplace_back("Range", "bytes=" + std::to_string(state.saved()) + "-");
  };
  const http::Reply reply = http::exchange_with_retries(request, retries);
  // Asked first, because a failed write also cuts the exchange short and would otherwise be
  // reported as a network failure.
  if (state.write_error) return std::unexpected(error_context("保存下载文件失败", state.write_error));
  const bool whole = reply && reply->status < 400 && reply->body_complete;
  // A cancel that comes after the file arrived whole is ignored. The second test catches one made
  // during the wait between tries, when on_progress may not have seen it.
  if (!whole && (state.cancelled || context.cancelled())) return std::unexpected("已取消");
  if (!whole) {
    const std::string reason = http::failure_detail(reply);
    // Still worth another try: the retries are spent.
    if (http::is_worth_retrying(reply)) return std::unexpected(std::string(kDownloadFailed) + ": " + reason);
    emit_log(context, "stderr", reason);
    return std::unexpected(kDownloadFailed);
  }
  // Checked because a write error may surface only on closing.
  if (const std::error_code closed = state.close()) return std::unexpected(error_context("保存下载文件失败", closed));
  return {};
}

}  // namespace

std::expected<fs::path, std::string> setup_folder() {
  auto temp = temporary_folder();
  if (!temp) return std::unexpected(temp.error());
  return *temp / "kestrin-setup";
}

std::expected<void, std::string> download_file(TaskContext& context, const std::string& url,
                                               const fs::path& destination, const std::optional<ExpectedDigest>& digest,
                                               const RetryPolicy& policy) {
  remove_quietly(destination);
  emit_log(context, "info", "下载 " + url);
  // Without an expected digest a SHA-256 is still computed, but never compared.
  DownloadState state(destination, digest ? digest->kind : DigestKind::sha256);
  if (auto error = state.open()) return std::unexpected(error_context("保存下载文件失败", error));
  auto outcome = transfer_into(context, url, policy, state);
  // A plain text comparison, so the expected hex must be in the same letter case as the computed
  // one.
  if (outcome && digest && state.digest_hex() != digest->hex) {
    emit_log(context, "stderr",
             std::string(digest->kind == DigestKind::sha1 ? "SHA-1" : "SHA-256") + " 应为 " + digest->hex);
    outcome = std::unexpected("下载的文件校验失败，请重试");
  }
  if (!outcome) {
    state.close();
    remove_quietly(destination);
  }
  return outcome;
}

std::expected<std::string, std::string> fetch_text(const std::string& url, const RetryPolicy& policy) {
  http::Request request;
  request.url = url;
  request.follow_redirects = true;
  request.allow_loopback_http = http::kLoopbackHttpForTests;
  request.deadline = std::chrono::seconds(60);
  request.connect_limit = policy.connect_limit;
  // The last place, where transfer_into passes its cancel test, is empty here: this call knows
  // nothing of a cancelled task.
  const auto reply = http::exchange_with_retries(request, {policy.retries, policy.first_wait, nullptr, nullptr});
  const std::string failed = "访问 " + url + " 失败: ";
  if (!reply) return std::unexpected(failed + reply.error().message);
  if (reply->status >= 400) return std::unexpected(failed + "HTTP " + std::to_string(reply->status));
  if (!reply->body_complete) return std::unexpected(failed + "连接中断");
  return reply->body;
}

}  // namespace ks
