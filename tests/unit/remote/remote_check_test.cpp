// remote_check against a real OpenSSH server with the Mac's tools faked.
#include "remote/remote_check.h"

#include <chrono>
#include <thread>

#include "process/long_task.h"
#include "remote_fixture.h"
#include "support/recording_app.h"
#include "support/scoped_env.h"
#include "support/waits.h"

namespace ks::test {
namespace {

TEST_F(RemoteMacTest, CheckReadsTheVersionsOfTheMac) {
  authorize_workstation();
  const auto result = remote_check(*ssh_target(local_mac()));
  ASSERT_TRUE(result) << result.error() << "\n" << server.log();
  EXPECT_EQ(result->macos, "14.5");
  EXPECT_EQ(result->flutter, "Flutter 3.24.5 • channel stable • https://github.com/flutter/flutter.git");
  EXPECT_EQ(result->xcode, "Xcode 15.4");  // the tool's CR is gone
  EXPECT_EQ(result->cocoapods, "1.15.2");
  // The host key was accepted on first sight and stored (hashed, as Debian's
  // client configuration asks).
  EXPECT_NE(read_text(client.known_hosts()).find(" ssh-ed25519 "), std::string::npos);
}

TEST_F(RemoteMacTest, CheckCommandAnswersTheRecordOverIpv6) {
  if (!server.listens_on_ipv6()) GTEST_SKIP() << "no IPv6 loopback here";
  authorize_workstation();
  server.set_missing_tools({"flutter", "pod"});
  const Answer answer =
      invoke_command("remote_check", {{"remote", {{"host", "::1"}, {"user", server.user()}, {"port", server.port()}}}});
  ASSERT_TRUE(answer.ok) << answer.json;
  EXPECT_EQ(answer.json, R"({"macos":"14.5","flutter":"","xcode":"Xcode 15.4","cocoapods":""})");
}

TEST_F(RemoteMacTest, CheckTurnsFailuresIntoHints) {
  authorize_workstation();
  server.set_missing_tools({"sw_vers"});
  auto result = remote_check(*ssh_target(local_mac()));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "连上了，但对方不是 macOS，只有 Mac 才能打包 iOS");

  // Nothing listens: ssh ends before the script is written, and its own
  // error, not the failed write, names the cause.
  RemoteMac closed = local_mac();
  closed.port = free_local_port();
  result = remote_check(*ssh_target(closed));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Mac 拒绝连接：请在 Mac 的「系统设置 → 通用 → 共享」里打开「远程登录」");
}

TEST_F(RemoteMacTest, CheckWithoutAnSshClientSaysWhatToEnable) {
  const auto empty = home.path() / "empty-bin";
  std::filesystem::create_directories(empty);
  {
    ScopedEnv env;
    env.set("PATH", empty.string());
    refresh_tool_path();
    const auto result = remote_check(*ssh_target(local_mac()));
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().starts_with("无法启动 ssh（Windows 需要启用系统自带的 OpenSSH 客户端）: "))
        << result.error();
  }
  refresh_tool_path();
}

TEST_F(RemoteMacTest, CheckWithoutAnAuthorisedKeySendsTheUserToKeySetup) {
  ASSERT_TRUE(remote_public_key());
  const auto result = remote_check(*ssh_target(local_mac()));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "免密登录还没配置好：请在「设置 → 远程 Mac」点「配置免密登录」，输入一次 Mac 的登录密码");
}

TEST_F(RemoteMacTest, CheckRefusesAChangedHostKey) {
  authorize_workstation();
  {
    std::ofstream known(client.known_hosts());
    known << "[127.0.0.1]:" << server.port()
          << " ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIOMqqnkVzrm0SdG6UOoqKLsabgH5C9okWi0dh2l9GKJl\n";
  }
  const auto result = remote_check(*ssh_target(local_mac()));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(),
            "这台 Mac 的身份指纹变了（可能重装过系统）。请删除 ~/.ssh/known_hosts 里对应的那一行后重试");
}

TEST_F(RemoteMacTest, CheckCommandRefusesAnOptionAsUserWithoutStartingSsh) {
  // As a destination, "-Einjected@127.0.0.1" would make ssh write its log
  // to the file "injected@127.0.0.1".
  const auto marker = std::filesystem::current_path() / ("injected@127.0.0.1");
  const Answer answer = invoke_command(
      "remote_check", {{"remote", {{"host", "127.0.0.1"}, {"user", "-Einjected"}, {"port", server.port()}}}});
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.json, "\"Mac 地址或用户名含有不支持的字符\"");
  EXPECT_FALSE(std::filesystem::exists(marker));
}

// A Mac that greets and then falls silent: ssh's keep-alive limit ends the
// check with the connection hint, and a build's cancel ends it at once.
TEST_F(RemoteMacTest, ACheckOfASilentMacEnds) {
  StalledSshPeer silent;
  RemoteMac stalled = local_mac();
  stalled.port = silent.port();
  for (const bool cancel : {true, false}) {
    SCOPED_TRACE(cancel ? "cancelled" : "keep-alive");
    // The keep-alive case waits 1 s, not 15, between keep-alives.
    if (!cancel) client.set_keepalive_interval(1);
    auto state = std::make_shared<LongTaskState>();
    const int before = silent.accepted();
    std::thread canceller([&] {
      if (!cancel) return;
      EXPECT_TRUE(test::eventually([&] { return silent.accepted() != before; })) << "no connection came";
      cancel_long_task(*state);
    });
    const auto began = std::chrono::steady_clock::now();
    const auto result = remote_check(*ssh_target(stalled), state.get());
    canceller.join();
    ASSERT_FALSE(result);
    if (!cancel) {
      EXPECT_TRUE(result.error().starts_with("连不上这台 Mac：")) << result.error();
    }
    // Ends at all; a cancel ends it long before the keep-alive limit would.
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(cancel ? 10 : 60));
    EXPECT_FALSE(state->child_pid.has_value());
  }
}

}  // namespace
}  // namespace ks::test
