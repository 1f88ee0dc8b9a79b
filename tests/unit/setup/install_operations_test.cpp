/*
 * Checks the steps that installers share: downloading a file, fetching a text and handing mirror
 * addresses to a command. The download tests place files in the folder served by the local mirror,
 * sometimes tell the mirror to redirect, cut or stall a path, and then compare the returned error,
 * the file on disk and the logged lines. The mirror address test needs no server and works on a
 * prepared command that is not run.
 */
#include "setup/install_operations.h"

#include <gtest/gtest.h>

#include "install_fixture.h"
#include "platform/environment.h"
#include "platform/known_folders.h"
#include "platform/user_environment.h"
#include "util/files.h"
#include "util/json.h"

namespace ks {
namespace {

namespace fs = std::filesystem;
using test::SetupHome;

class Download : public test::InstallFixture {};

TEST_F(Download, SavesTheFileWithProgressAndReplacesAnOldOne) {
  SetupHome::write(mirror_root() / "files" / "big.bin", std::string(3 << 20, 'x'));
  const fs::path destination = home_.path() / "big.bin";
  SetupHome::write(destination, "left from an earlier attempt");
  auto task = context();

  ASSERT_TRUE(download_file(task, mirror_->base_url() + "/files/big.bin", destination).has_value());
  // The size is 3 * 1,048,576 = 3,145,728 bytes. Comparing the whole content also shows that
  // nothing of the earlier file remains.
  EXPECT_EQ(read_file(destination).value(), std::string(3 << 20, 'x'));
  EXPECT_EQ(log_lines("info").front(), "下载 " + mirror_->base_url() + "/files/big.bin");
  const auto progress = log_lines("progress");
  // Fatal, because back() on an empty list is undefined.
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
  mirror_->cut("/short.bin");
  struct Case {
    std::string path;
    std::optional<ExpectedDigest> digest;
    std::string message;
  };
  // A missing file and a transfer that is cut short give the same network message, while a
  // complete file with the wrong digest gets its own. The wrong digests have the proper lengths,
  // 64 hex digits for SHA-256 and 40 for SHA-1, so it is their value that fails to match.
  const Case cases[] = {
      {"/missing.bin", std::nullopt, "下载失败，请检查网络后重试"},
      {"/short.bin", std::nullopt, "下载失败，请检查网络后重试"},
      {"/file.bin", ExpectedDigest{DigestKind::sha256, std::string(64, '0')}, "下载的文件校验失败，请重试"},
      {"/file.bin", ExpectedDigest{DigestKind::sha1, std::string(40, '0')}, "下载的文件校验失败，请重试"},
  };
  for (const Case& c : cases) {
    const fs::path destination = home_.path() / "out.bin";
    // Written again in each round, so the check below shows that a failed download removes an
    // older file too, not just its own partial data.
    SetupHome::write(destination, "stale");
    auto task = context();
    const auto outcome = download_file(task, mirror_->base_url() + c.path, destination, c.digest);
    ASSERT_FALSE(outcome.has_value()) << c.path;
    EXPECT_EQ(outcome.error(), c.message);
    EXPECT_FALSE(fs::exists(destination)) << c.path;
  }
}

// The expected values are the well-known SHA-256 and SHA-1 digests of the three bytes "abc". Both
// rounds save to the same path, so the second also replaces the first one's file.
TEST_F(Download, MatchingChecksumPasses) {
  SetupHome::write(mirror_root() / "abc", "abc");
  for (const ExpectedDigest& digest :
       {ExpectedDigest{DigestKind::sha256, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        ExpectedDigest{DigestKind::sha1, "a9993e364706816aba3e25717850c26c9cd0d89d"}}) {
    auto task = context();
    EXPECT_TRUE(download_file(task, mirror_->base_url() + "/abc", home_.path() / "abc", digest).has_value()) << digest.hex;
  }
}

TEST_F(Download, CancelStopsAStalledTransfer) {
  SetupHome::write(mirror_root() / "slow.bin", std::string(1 << 20, 'y'));
  mirror_->stall("/slow.bin");
  // The hook must be in place before download_file(), which blocks until it ends. It sets the flag
  // in the same state_ that context() hands to the task, so the request comes from within the
  // transfer, at its first progress event.
  app_.on_emit = [this](std::string_view, const Json& payload) {
    if (payload.is_object() && payload.value("level", "") == "progress") state_->cancel_requested = true;
  };
  auto task = context();
  const auto outcome = download_file(task, mirror_->base_url() + "/slow.bin", home_.path() / "slow.bin");
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(outcome.error(), "已取消");
  EXPECT_FALSE(fs::exists(home_.path() / "slow.bin"));
}

TEST_F(Download, FetchTextNamesTheAddressOnFailure) {
  SetupHome::write(mirror_root() / "index.json", "{\"a\":1}");
  EXPECT_EQ(fetch_text(mirror_->base_url() + "/index.json").value(), "{\"a\":1}");
  const std::string missing = mirror_->base_url() + "/none.json";
  // Unlike download_file(), the error carries the full address and the HTTP status.
  EXPECT_EQ(fetch_text(missing).error(), "访问 " + missing + " 失败: HTTP 404");
}

TEST(MirrorEnv, ReplacesInheritedValues) {
  test::SetupHome home;
  home.env().set("KS_PUB_MIRROR", "https://pub.example");
  home.env().set("KS_FLUTTER_STORAGE_MIRROR", "https://storage.example");
  PreparedCommand command = tool_command("flutter");
  command.set_env("PUB_HOSTED_URL", "inherited");
  apply_mirror_env(command);
  // The environment is a list of pairs in which a name may occur twice, so the lookup goes through
  // to the end and returns the last entry, the one that must hold the mirror instead of
  // "inherited".
  const auto value = [&](const std::string& name) {
    std::string last;
    for (const auto& [key, v] : command.env) if (key == name) last = v;
    return last;
  };
  EXPECT_EQ(value("PUB_HOSTED_URL"), "https://pub.example");
  EXPECT_EQ(value("FLUTTER_STORAGE_BASE_URL"), "https://storage.example");
}

}  // namespace
}  // namespace ks
