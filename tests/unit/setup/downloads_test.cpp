/*
 * Runs download_file and fetch_text against a local mirror server that is told beforehand to
 * redirect, stall, drop connections or answer with an error status. The outcome is then checked
 * from several sides: the returned value or message, the emitted log lines, the file on disk and
 * the requests the server recorded. Where those requests are counted over several cases, mirror_
 * is replaced for each case so that the record starts empty. Cancellation goes through state_, set
 * by an on_emit callback when a line of a chosen level appears. Retry counts come from
 * kArchiveRetries and kTextRetries, with only the waits and limits changed.
 */
#include "setup/downloads.h"

#include <gtest/gtest.h>

#include <gmock/gmock.h>

#include "install_fixture.h"
#include "support/local_server.h"
#include "util/files.h"
#include "util/json.h"

namespace ks {
namespace {

namespace fs = std::filesystem;
using test::MirrorServer;
using test::SetupHome;

// The retries of the installers, without their waits.
constexpr RetryPolicy kNoWaits{kArchiveRetries.retries, kArchiveRetries.connect_limit, std::chrono::milliseconds(1)};

// Bytes that differ along the file, so that a piece saved twice or left out
// changes the digest.
std::string numbered_bytes(std::size_t size) {
  // The loop may overshoot by part of a number, which resize cuts off: size 5 builds "0,1,2," and
  // returns "0,1,2".
  std::string bytes;
  for (std::size_t i = 0; bytes.size() < size; ++i) bytes += std::to_string(i) + ",";
  bytes.resize(size);
  return bytes;
}

class Download : public test::InstallFixture {
 protected:
  // Range values of the requests for one path, in the order recorded; a request for the whole file
  // appears as an empty string. It reads the current mirror_, so call it before the server is
  // replaced.
  std::vector<std::string> ranges_asked(const std::string& path) const {
    std::vector<std::string> ranges;
    for (const auto& request : mirror_->requests()) {
      if (request.path == path) ranges.push_back(request.range);
    }
    return ranges;
  }
  // The warn lines expected after the given number of retries, counted from 1; a count of 0 gives
  // an empty list.
  static std::vector<std::string> retry_lines(int count) {
    std::vector<std::string> lines;
    for (int retry = 1; retry <= count; ++retry) lines.push_back("下载中断，第 " + std::to_string(retry) + " 次重试…");
    return lines;
  }
};

TEST_F(Download, SavesTheFileWithProgressAndReplacesAnOldOne) {
  SetupHome::write(mirror_root() / "files" / "big.bin", std::string(3 << 20, 'x'));
  const fs::path destination = home_.path() / "big.bin";
  // The old content must be neither kept, appended to nor taken as the start of a resumed
  // download; any of these would break the comparison of the whole content below.
  SetupHome::write(destination, "left from an earlier attempt");
  auto task = context();

  ASSERT_TRUE(download_file(task, mirror_->base_url() + "/files/big.bin", destination).has_value());
  EXPECT_EQ(read_file(destination).value(), std::string(3 << 20, 'x'));
  EXPECT_EQ(log_lines("info").front(), "下载 " + mirror_->base_url() + "/files/big.bin");
  // How many progress lines appear is left open; only the last one is fixed.
  const auto progress = log_lines("progress");
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), "下载进度 100%");
}

TEST_F(Download, FollowsRedirects) {
  SetupHome::write(mirror_root() / "real.zip", "archive");
  mirror_->redirect("/latest", "/real.zip");
  auto task = context();
  ASSERT_TRUE(download_file(task, mirror_->base_url() + "/latest", home_.path() / "got.zip").has_value());
  EXPECT_EQ(read_file(home_.path() / "got.zip").value(), "archive");
}

TEST_F(Download, FailuresLeaveNoFileBehind) {
  SetupHome::write(mirror_root() / "file.bin", "the real bytes");
  SetupHome::write(mirror_root() / "short.bin", std::string(1 << 20, 's'));
  // With at most 1024 bytes per connection, the retries run out long before the 1 MiB is complete,
  // so this case ends as a network failure.
  mirror_->drop("/short.bin", 1024, MirrorServer::Drops::always);
  struct Case {
    std::string path;
    std::optional<ExpectedDigest> digest;
    std::string message;
  };
  const Case cases[] = {
      {"/missing.bin", std::nullopt, "下载失败，请检查网络后重试"},
      {"/short.bin", std::nullopt, "下载失败，请检查网络后重试"},
      {"/file.bin", ExpectedDigest{DigestKind::sha256, std::string(64, '0')}, "下载的文件校验失败，请重试"},
      {"/file.bin", ExpectedDigest{DigestKind::sha1, std::string(40, '0')}, "下载的文件校验失败，请重试"},
  };
  for (const Case& c : cases) {
    const fs::path destination = home_.path() / "out.bin";
    // Written anew for each case, so that the missing file afterwards shows that the failed
    // download removed it, not that it was never there.
    SetupHome::write(destination, "stale");
    auto task = context();
    const auto outcome = download_file(task, mirror_->base_url() + c.path, destination, c.digest, kNoWaits);
    ASSERT_FALSE(outcome.has_value()) << c.path;
    EXPECT_TRUE(outcome.error().starts_with(c.message)) << outcome.error();
    EXPECT_FALSE(fs::exists(destination)) << c.path;
  }
}

TEST_F(Download, MatchingChecksumPasses) {
  SetupHome::write(mirror_root() / "abc", "abc");
  // Both are the well-known digests of the three bytes "abc"; a trailing newline in the served
  // file would make them fail.
  for (const ExpectedDigest& digest :
       {ExpectedDigest{DigestKind::sha256, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        ExpectedDigest{DigestKind::sha1, "a9993e364706816aba3e25717850c26c9cd0d89d"}}) {
    auto task = context();
    EXPECT_TRUE(download_file(task, mirror_->base_url() + "/abc", home_.path() / "abc", digest).has_value())
        << digest.hex;
  }
}

TEST_F(Download, CancelStopsAStalledTransfer) {
  SetupHome::write(mirror_root() / "slow.bin", std::string(1 << 20, 'y'));
  mirror_->stall("/slow.bin");
  // The first progress line requests the cancel while the server holds the transfer open. Payloads
  // that are not objects are skipped before the level is looked up.
  app_.on_emit = [this](std::string_view, const Json& payload) {
    if (payload.is_object() && payload.value("level", "") == "progress") state_->cancel_requested = true;
  };
  auto task = context();
  const auto outcome = download_file(task, mirror_->base_url() + "/slow.bin", home_.path() / "slow.bin");
  ASSERT_FALSE(outcome.has_value());
  // A cancel has its own message and must not be reported as a broken connection.
  EXPECT_EQ(outcome.error(), "已取消");
  EXPECT_FALSE(fs::exists(home_.path() / "slow.bin"));
}

// A connection that breaks off is tried again: the retry asks for the rest,
// or takes the whole file again from a server that ignores ranges, and the
// digest covers the whole file either way. One that breaks every time ends
// once the retries are spent.
TEST_F(Download, DroppedConnectionsAreRetried) {
  const std::string bytes = numbered_bytes(1 << 20);
  SetupHome::write(mirror_root() / "jdk.bin", bytes);
  struct Case {
    const char* name;
    // Bytes sent before the connection breaks, which also fixes the next range: after 300000
    // bytes, offsets 0 to 299999 are there and the retry asks for "bytes=300000-". When every
    // connection drops after 1000 bytes, each try still adds its part, so the start moves from
    // 1000 to 2000 to 3000.
    std::size_t drop_after;
    MirrorServer::Drops drops;
    bool ranges_ignored;
    std::vector<std::string> ranges;  // as the server saw them
    std::string failure;              // empty: the download succeeds
  };
  const Case cases[] = {
      {"one drop, the rest asked for", 300'000, MirrorServer::Drops::once, false, {"", "bytes=300000-"}, ""},
      {"one drop, ranges ignored", 300'000, MirrorServer::Drops::once, true, {"", "bytes=300000-"}, ""},
      {"a drop every time",
       1000,
       MirrorServer::Drops::always,
       false,
       {"", "bytes=1000-", "bytes=2000-", "bytes=3000-"},
       "下载失败，请检查网络后重试: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new server carries over neither the drop settings nor the recorded requests of the case
    // before.
    mirror_ = std::make_unique<MirrorServer>(mirror_root());
    mirror_->drop("/jdk.bin", c.drop_after, c.drops);
    if (c.ranges_ignored) mirror_->ignore_ranges("/jdk.bin");
    // A separate app per case keeps the warn and progress lines of earlier cases out of the checks
    // below.
    test::RecordingApp app;
    TaskContext task{&app, "setup", home_.path(), state_};
    const fs::path destination = home_.path() / "jdk.bin";
    const auto outcome = download_file(task, mirror_->base_url() + "/jdk.bin", destination,
                                       ExpectedDigest{DigestKind::sha256, mirror_digest("jdk.bin")}, kNoWaits);
    EXPECT_EQ(ranges_asked("/jdk.bin"), c.ranges);
    // The first request is not a retry, so four ranges mean three warn lines.
    EXPECT_EQ(app.lines("warn"), retry_lines(static_cast<int>(c.ranges.size()) - 1));
    if (c.failure.empty()) {
      ASSERT_TRUE(outcome.has_value()) << outcome.error();
      // Compared inside EXPECT_TRUE, so that a mismatch does not print two strings of 1 MiB each.
      EXPECT_TRUE(read_file(destination).value() == bytes);
      // The server that ignores ranges sends no length: no percentage.
      if (!c.ranges_ignored) {
        EXPECT_EQ(app.lines("progress").back(), "下载进度 100%");
      }
    } else {
      ASSERT_FALSE(outcome.has_value());
      EXPECT_THAT(outcome.error(), testing::StartsWith(c.failure));
      EXPECT_FALSE(fs::exists(destination));
    }
  }
}

// A status saying the server is briefly unable to answer is asked again;
// one saying the file is not there is final.
TEST_F(Download, OnlyPassingErrorStatusesAreRetried) {
  struct Case {
    int status;
    // The first try plus the retries for a passing status, and a single request for a final one.
    std::size_t requests;
    std::string message;
  };
  const Case cases[] = {
      {503, 1 + kArchiveRetries.retries, "下载失败，请检查网络后重试: HTTP 503"},
      {429, 1 + kArchiveRetries.retries, "下载失败，请检查网络后重试: HTTP 429"},
      {404, 1, "下载失败，请检查网络后重试"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    mirror_ = std::make_unique<MirrorServer>(mirror_root());
    mirror_->fail("/jdk.bin", c.status);
    auto task = context();
    const auto outcome =
        download_file(task, mirror_->base_url() + "/jdk.bin", home_.path() / "jdk.bin", std::nullopt, kNoWaits);
    // The whole message is compared: 503 and 429 end with the status, 404 gives the bare text.
    EXPECT_EQ(outcome.error(), c.message);
    EXPECT_EQ(mirror_->requested_paths().size(), c.requests);
  }
}

// A server address where no connection comes about: refused at once, or
// never accepted, where each try ends at the connect limit (without one it
// would wait for the system's own, minutes).
TEST_F(Download, NoConnectionEndsAfterTheRetries) {
  struct Case {
    const char* name;
    test::UnansweredPort::Kind kind;
  };
  // libcurl's reason follows the message, worded as the timing falls (a
  // connect limit reached reads "Timeout was reached" or "Connection timeout
  // after 300 ms"): the tests do not look at it.
  const Case cases[] = {
      {"refused", test::UnansweredPort::Kind::refusing},
      {"never accepted", test::UnansweredPort::Kind::never_accepting},
  };
  // The connect limit applies to each try, so the port that never accepts costs about 300 ms times
  // one more than the retry count.
  const RetryPolicy short_connect{kArchiveRetries.retries, std::chrono::milliseconds(300),
                                  std::chrono::milliseconds(1)};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Lives until the end of the loop body, so the port keeps its behaviour through every retry of
    // the download.
    const test::UnansweredPort port(c.kind);
    test::RecordingApp app;
    TaskContext task{&app, "setup", home_.path(), state_};
    const auto outcome =
        download_file(task, port.base_url() + "/jdk.bin", home_.path() / "jdk.bin", std::nullopt, short_connect);
    ASSERT_FALSE(outcome.has_value());
    EXPECT_THAT(outcome.error(), testing::StartsWith("下载失败，请检查网络后重试: "));
    // A refused connection and one that times out both use up the full number of retries.
    EXPECT_EQ(app.lines("warn"), retry_lines(kArchiveRetries.retries));
    EXPECT_FALSE(fs::exists(home_.path() / "jdk.bin"));
  }
}

// The wait before a retry ends as soon as the task is cancelled: here it
// would last an hour.
TEST_F(Download, CancelDuringTheWaitBeforeARetry) {
  SetupHome::write(mirror_root() / "jdk.bin", numbered_bytes(1 << 20));
  mirror_->drop("/jdk.bin", 1000, MirrorServer::Drops::always);
  // The retry line is the warn line here, and it is emitted before the wait, so the cancel is
  // already requested when the hour would begin.
  app_.on_emit = [this](std::string_view, const Json& payload) {
    if (payload.is_object() && payload.value("level", "") == "warn") state_->cancel_requested = true;
  };
  auto task = context();
  const RetryPolicy long_wait{kArchiveRetries.retries, kArchiveRetries.connect_limit, std::chrono::hours(1)};
  const auto outcome =
      download_file(task, mirror_->base_url() + "/jdk.bin", home_.path() / "jdk.bin", std::nullopt, long_wait);
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(outcome.error(), "已取消");
  EXPECT_EQ(log_lines("warn"), retry_lines(1));
  // Only the first try reached the server: the cancelled wait is not followed by another request.
  EXPECT_EQ(mirror_->requested_paths().size(), 1u);
  EXPECT_FALSE(fs::exists(home_.path() / "jdk.bin"));
}

TEST_F(Download, FetchTextIsRetried) {
  // Far longer than the 100 bytes after which the connection drops, so a dropped reply is
  // certainly incomplete.
  const std::string index = "{\"releases\":[" + numbered_bytes(4000) + "]}";
  SetupHome::write(mirror_root() / "index.json", index);
  struct Case {
    MirrorServer::Drops drops;
    bool fails;
    // A single drop takes two requests, the broken one and the one that succeeds; constant drops
    // take the first try plus the retries in kTextRetries.
    std::size_t requests;
  };
  const Case cases[] = {
      {MirrorServer::Drops::once, false, 2},
      {MirrorServer::Drops::always, true, 1 + kTextRetries.retries},
  };
  const RetryPolicy no_waits{kTextRetries.retries, kTextRetries.connect_limit, std::chrono::milliseconds(1)};
  for (const Case& c : cases) {
    mirror_ = std::make_unique<MirrorServer>(mirror_root());
    mirror_->drop("/index.json", 100, c.drops);
    const std::string url = mirror_->base_url() + "/index.json";
    const auto text = fetch_text(url, no_waits);
    // One comparison serves both outcomes, and an unexpected error shows its message in the test
    // output. After a retry the text must equal the index exactly, so the 100 bytes of the broken
    // try may not appear twice.
    EXPECT_EQ(text ? *text : text.error(), c.fails ? "访问 " + url + " 失败: 连接中断" : index);
    EXPECT_EQ(mirror_->requested_paths().size(), c.requests);
  }
}

TEST_F(Download, FetchTextNamesTheAddressOnFailure) {
  SetupHome::write(mirror_root() / "index.json", "{\"a\":1}");
  EXPECT_EQ(fetch_text(mirror_->base_url() + "/index.json").value(), "{\"a\":1}");
  // Kept in a variable because the message must repeat the full address that was asked for.
  const std::string missing = mirror_->base_url() + "/none.json";
  EXPECT_EQ(fetch_text(missing).error(), "访问 " + missing + " 失败: HTTP 404");
}

}  // namespace
}  // namespace ks
