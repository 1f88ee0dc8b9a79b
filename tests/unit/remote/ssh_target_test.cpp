// The pure parts of the remote Mac's connection layer: the destination check,
// the option list, the login-shell call, the probe's text and reading and the
// hints for ssh's failures (the prelude is tested against sshd).
#include "remote/ssh_target.h"

#include <gtest/gtest.h>

#include "remote/remote_check.h"

namespace ks {
namespace {

const std::string kFillIn = "请先在「设置 → 远程 Mac」里填写 Mac 的地址和用户名";
const std::string kBadCharacters = "Mac 地址或用户名含有不支持的字符";

TEST(SshTarget, TrimsChecksAndJoins) {
  struct Case {
    RemoteMac remote;
    std::string destination_or_error;
    std::uint16_t port = 0;
  };
  const Case cases[] = {
      {{" 192.168.1.20 ", "\tkestrin ", 0}, "kestrin@192.168.1.20", 22},
      {{"mac-mini.local", "dev_user", 2222}, "dev_user@mac-mini.local", 2222},
      {{"::1", "me", 0}, "me@::1", 22},
      {{"fe80::1:2", "a.b-c_d", 22}, "a.b-c_d@fe80::1:2", 22},
      {{"   ", "me", 0}, kFillIn},
      {{"host", "", 0}, kFillIn},
      {{"   ", "bad user", 0}, kFillIn},  // emptiness is looked at first
      {{"fe80::1%eth0", "me", 0}, kBadCharacters},
      {{"host/path", "me", 0}, kBadCharacters},
      {{"a@b", "me", 0}, kBadCharacters},
      {{"my mac", "me", 0}, kBadCharacters},
      {{"host", "j\xC3\xBCrgen", 0}, kBadCharacters},
      {{"host", "me;reboot", 0}, kBadCharacters},
      // A leading "-" would turn the destination into an option of ssh.
      {{"-oProxyCommand=touch:x", "me", 0}, kBadCharacters},
      {{"host", "-Elog", 0}, kBadCharacters},
      // scp would read the text before a colon in the user as the host.
      {{"mac.local", "evil.example:me", 0}, kBadCharacters},
      {{"mac.local", "me@evil.example", 0}, kBadCharacters},
      {{" -v", "me", 0}, kBadCharacters},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.remote.host + " / " + c.remote.user);
    const auto target = ssh_target(c.remote);
    if (c.port == 0) {
      ASSERT_FALSE(target);
      EXPECT_EQ(target.error(), c.destination_or_error);
    } else {
      ASSERT_TRUE(target) << target.error();
      EXPECT_EQ(target->destination, c.destination_or_error);
      EXPECT_EQ(target->port, c.port);
      EXPECT_EQ(target->ssh, "ssh");
      EXPECT_EQ(target->scp, "scp");
    }
  }
}

TEST(SshTarget, OptionsAndLoginShellCall) {
  const SshTarget target = *ssh_target({"mac.local", "me", 2222});
  const std::vector<std::string> options = {
      "-o", "BatchMode=yes",          "-o", "ConnectTimeout=15",    "-o", "StrictHostKeyChecking=accept-new",
      "-o", "ServerAliveInterval=15", "-o", "ServerAliveCountMax=3"};
  auto expected = options;
  expected.insert(expected.end(), {"-P", "2222"});
  EXPECT_EQ(ssh_options(target, "-P"), expected);
  EXPECT_EQ(ssh_options(*ssh_target({"h", "u", 0}), "-p").back(), "22");

  const PreparedCommand command = remote_script_command(target);
  EXPECT_EQ(command.program, "ssh");
  expected = options;
  expected.insert(expected.end(), {"-p", "2222", "me@mac.local", "exec \"${SHELL:-/bin/zsh}\" -l -s"});
  EXPECT_EQ(command.args, expected);
}

TEST(SshTarget, ScpPathPutsAnIpv6HostInBrackets) {
  EXPECT_EQ(scp_remote_path(*ssh_target({"mac.local", "me", 0}), "kestrin-builds/x/a.zip"),
            "me@mac.local:kestrin-builds/x/a.zip");
  EXPECT_EQ(scp_remote_path(*ssh_target({" ::1 ", "me", 0}), "d/*.ipa"), "me@[::1]:d/*.ipa");
}

TEST(SshTarget, ProbeText) {
  EXPECT_EQ(probe_script(),
            "echo \"MACOS=$(sw_vers -productVersion 2>/dev/null)\"\n"
            "echo \"FLUTTER=$(flutter --version 2>/dev/null | head -n 1)\"\n"
            "echo \"XCODE=$(xcodebuild -version 2>/dev/null | head -n 1)\"\n"
            "echo \"POD=$(pod --version 2>/dev/null)\"");
}

TEST(ProbeValue, FirstExactLineWins) {
  const std::string output = "noise\r\nMACOS=14.5\r\nFLUTTER=\r\nXCODE= Xcode 15.4 \r\n POD=9\nPOD=1.15.2\nPOD=2\n";
  EXPECT_EQ(probe_value(output, "MACOS"), "14.5");
  EXPECT_EQ(probe_value(output, "FLUTTER"), "");
  EXPECT_EQ(probe_value(output, "XCODE"), "Xcode 15.4");
  EXPECT_EQ(probe_value(output, "POD"), "1.15.2");
  EXPECT_EQ(probe_value(output, "macos"), "");
  EXPECT_EQ(probe_value("MACOSX=1\nMACOS=2", "MACOS"), "2");
  EXPECT_EQ(probe_value("", "MACOS"), "");
}

TEST(SshFailureMessage, FirstMatchingRowWithTheLastLine) {
  struct Case {
    std::string stderr_text;
    std::string message;
  };
  const Case cases[] = {
      {"Warning: Permanently added 'x'\nme@mac: Permission denied (publickey).\nConnection refused\n",
       "免密登录还没配置好：请在「设置 → 远程 Mac」点「配置免密登录」，输入一次 Mac 的登录密码"},
      {"ssh: connect to host 127.0.0.1 port 1: Connection refused\r\n",
       "Mac 拒绝连接：请在 Mac 的「系统设置 → 通用 → 共享」里打开「远程登录」"},
      {"some warning\nssh: connect to host 10.0.0.9 port 22: Connection timed out\n",
       "连不上这台 Mac：请确认地址正确、两台电脑在同一网络，且 Mac 没有休眠（ssh: connect to host 10.0.0.9 port 22: "
       "Connection timed out）"},
      {"ssh: Could not resolve hostname nowhere: Name or service not known",
       "连不上这台 Mac：请确认地址正确、两台电脑在同一网络，且 Mac 没有休眠（ssh: Could not resolve hostname nowhere: "
       "Name "
       "or service not known）"},
      {"@@@\n@    WARNING: REMOTE HOST IDENTIFICATION HAS CHANGED!     @\nHost key verification failed.\n",
       "这台 Mac 的身份指纹变了（可能重装过系统）。请删除 ~/.ssh/known_hosts 里对应的那一行后重试"},
      {"first line\nsecond line\n  kex_exchange_identification: read: Connection reset by peer  \n",
       "连接远程 Mac 失败：kex_exchange_identification: read: Connection reset by peer"},
      {"  \n", "连接远程 Mac 失败"},
      {"", "连接远程 Mac 失败"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stderr_text);
    EXPECT_EQ(ssh_failure_message(c.stderr_text), c.message);
  }
}

}  // namespace
}  // namespace ks
