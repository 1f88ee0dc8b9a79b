// The workstation's key pair and the authorisation batch file, with the real
// ssh-keygen and, for the key-install command, the real SSH server.
#include "remote/ssh_key.h"

#include <fstream>

#include "platform/known_folders.h"
#include "process/process_runner.h"
#include "remote/remote_check.h"
#include "remote_fixture.h"
#include "support/paths.h"
#include "support/recording_app.h"
#include "support/scoped_env.h"
#include "support/waits.h"

namespace ks::test {
namespace {

namespace fs = std::filesystem;

// The command answers with the key text itself, a JSON string.
TEST_F(RemoteMacTest, PublicKeyIsMadeOnceAndReused) {
  const fs::path key = home.path() / ".ssh" / "id_ed25519";
  const Answer made = invoke_command("remote_public_key", Json::object());
  ASSERT_TRUE(made.ok) << made.json;
  const Json first = Json::parse(made.json);
  ASSERT_TRUE(first.is_string()) << made.json;
  const std::string text = first.get<std::string>();
  EXPECT_TRUE(text.starts_with("ssh-ed25519 "));
  EXPECT_TRUE(text.ends_with(" kestrinnet-builder"));
  // Two spaces mean three fields: key type, key data and the trailing name.
  EXPECT_EQ(std::count(text.begin(), text.end(), ' '), 2);
  ASSERT_TRUE(fs::is_regular_file(key));
  // Taken before the second request, so the comparison at the end shows that the private key file
  // was not written again.
  const auto written = fs::last_write_time(key);

  const Answer again = invoke_command("remote_public_key", Json::object());
  ASSERT_TRUE(again.ok) << again.json;
  EXPECT_EQ(Json::parse(again.json), text);
  EXPECT_EQ(remote_public_key().value_or("?"), text);
  EXPECT_EQ(fs::last_write_time(key), written);
}

TEST_F(RemoteMacTest, PublicKeyOfAnotherKindIsReturnedUnchanged) {
  fs::create_directories(home.path() / ".ssh");
  // The unnamed stream closes at the end of this statement, so the text is on disk before the key
  // is asked for. The padding and blank line check trimming.
  std::ofstream(home.path() / ".ssh" / "id_ed25519.pub") << "  ssh-rsa AAAAB3NzaC1yc2E old@laptop\n\n";
  EXPECT_EQ(remote_public_key().value_or("?"), "ssh-rsa AAAAB3NzaC1yc2E old@laptop");
  // An existing .pub file is enough: no private key is generated beside it.
  EXPECT_FALSE(fs::exists(home.path() / ".ssh" / "id_ed25519"));
}

TEST_F(RemoteMacTest, PublicKeyFailures) {
  // The private key's name taken by a folder: ssh-keygen asks whether to
  // overwrite it, reads no answer from the null device and fails.
  fs::create_directories(home.path() / ".ssh" / "id_ed25519");
  auto key = remote_public_key();
  ASSERT_FALSE(key);
  EXPECT_TRUE(key.error().starts_with("生成 SSH 密钥失败：")) << key.error();

  // The profile folder is a file.
  const fs::path file_home = home.path() / "not-a-folder";
  std::ofstream(file_home) << "x";
  ScopedEnv env;
  // A regular file cannot contain .ssh, so this call fails at creating the folder, before
  // ssh-keygen matters.
  env.set("HOME", file_home.string());
  key = remote_public_key();
  ASSERT_FALSE(key);
  EXPECT_TRUE(key.error().starts_with("创建 .ssh 目录失败: ")) << key.error();
}

TEST_F(RemoteMacTest, ConcurrentFirstCallsShareOneKey) {
  OnThread first([] { return remote_public_key(); });
  OnThread second([] { return remote_public_key(); });
  const auto first_key = first.result();
  const auto second_key = second.result();
  // Two layers are checked: the outer value says that the call finished, the inner one whether it
  // produced a key.
  ASSERT_TRUE(first_key && second_key) << "a call did not return";
  const auto& a = *first_key;
  const auto& b = *second_key;
  ASSERT_TRUE(a) << a.error();
  ASSERT_TRUE(b) << b.error();
  EXPECT_EQ(*a, *b);
}

TEST_F(RemoteMacTest, AuthorizeWritesTheBatchFileAndOpensAConsole) {
  // cmd stands in for Windows' command processor: it records its call.
  const fs::path bin = home.path() / "cmd-bin";
  fs::create_directories(bin);
  fs::create_symlink(fake_tools_dir() / "recorder", bin / "cmd");
  ScopedEnv env;
  // The folder goes in front of the old PATH instead of replacing it, so the fake cmd is found
  // first and other programs stay reachable.
  env.set("PATH", bin.string() + ":" + std::string(std::getenv("PATH")));
  env.set("KS_FAKE_LOG", (home.path() / "cmd.log").string());

  const Answer answer = invoke_command("remote_authorize", {{"remote", {{"host", " mac.local "}, {"user", "me"}}}});
  ASSERT_TRUE(answer.ok) << answer.json;
  EXPECT_EQ(answer.json, "null");

  const fs::path batch = platform::temp_folder().value() / "kestrin-authorize.bat";
  const std::string public_key = (home.path() / ".ssh" / "id_ed25519.pub").string();
  // The public key reaches the remote cat through the < redirection, which leaves the password to
  // be typed at the console. Code page 65001 is UTF-8, needed for the Chinese messages. Inner
  // quotes carry a backslash because the whole remote command is itself quoted.
  EXPECT_EQ(read_text(batch),
            "@echo off\r\n"
            "chcp 65001 >nul\r\n"
            "echo 正在把本机公钥添加到 me@mac.local，请输入这台 Mac 的登录密码（输入时不显示）\r\n"
            "ssh -p 22 -o StrictHostKeyChecking=accept-new me@mac.local \"k=$(cat); mkdir -p ~/.ssh && chmod 700 "
            "~/.ssh && touch ~/.ssh/authorized_keys && chmod 600 ~/.ssh/authorized_keys && (grep -qxF \\\"$k\\\" "
            "~/.ssh/authorized_keys || echo \\\"$k\\\" >> ~/.ssh/authorized_keys)\" < \"" +
                public_key +
                "\"\r\n"
                "if %errorlevel%==0 (echo. & echo 配置完成，可以关闭此窗口，回到Kestrin网点「测试连接」) else (echo. & "
                "echo 配置失败，请检查地址、用户名和密码)\r\n"
                "pause\r\n");
  // 195 counts the command with plain quotes; the batch file's copy has four more characters, one
  // backslash for each inner quote.
  EXPECT_EQ(key_install_command().size(), 195u);
  // The console is started, not waited for: give it a moment to record.
  for (int i = 0; i < 100 && read_text(home.path() / "cmd.log").empty(); ++i) {
    // At most 100 waits of 20 ms, about 2 s, ending as soon as the log has text.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // The empty field between the two tabs is the window title. start takes a first quoted argument
  // as the title, so without it a quoted batch path could be mistaken for one.
  EXPECT_EQ(read_text(home.path() / "cmd.log"), "cmd\t/C\tstart\t\t" + batch.string() + "\n");
}

// Without a temporary folder the script is not written anywhere else (the
// working folder): the command fails and says why.
TEST_F(RemoteMacTest, AuthorizeWithoutATemporaryFolderFails) {
  std::ofstream(home.path() / "a-file") << "x";
  ScopedEnv env;
  // TMPDIR names a regular file, so it cannot serve as a folder.
  env.set("TMPDIR", (home.path() / "a-file").string());
  const auto result = remote_authorize({"mac.local", "me", 0});
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().starts_with("无法取得临时文件夹: ")) << result.error();
  EXPECT_FALSE(fs::exists(fs::current_path() / "kestrin-authorize.bat"));
}

TEST_F(RemoteMacTest, AuthorizeRefusesABlankHostBeforeWritingAnything) {
  const fs::path batch = platform::temp_folder().value() / "kestrin-authorize.bat";
  std::error_code ignored;
  // A batch file left by an earlier run would spoil the absence check below. The error code
  // overload keeps a failed removal from throwing.
  fs::remove(batch, ignored);
  const auto result = remote_authorize({"   ", "me", 0});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "请先在「设置 → 远程 Mac」里填写 Mac 的地址和用户名");
  EXPECT_FALSE(fs::exists(batch));
  // No .ssh folder either: the blank host is refused before a key pair is made.
  EXPECT_FALSE(fs::exists(home.path() / ".ssh"));
}

TEST_F(RemoteMacTest, KeyInstallCommandAddsAKeyOnceWithPrivateModes) {
  authorize_workstation();
  // This is a different key from the one that logs in, so its line in authorized_keys can only
  // come from the install command.
  const std::string other_key = "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIOtherKeyForTheTest other@pc";
  const SshTarget target = *ssh_target(local_mac());
  // The first run appends the key; the second must find it with grep and add nothing.
  for (int run = 0; run < 2; ++run) {
    PreparedCommand ssh = tool_command("ssh");
    ssh.args = ssh_options(target, "-p");
    ssh.arg(target.destination).arg(key_install_command());
    ssh.stdin_mode = StdinMode::pipe;
    auto child = start_tool(ssh, platform::ChildStdin::pipe());
    ASSERT_TRUE(child) << child.error();
    ASSERT_TRUE(child->stdin_pipe().write_all(other_key + "\n"));
    // The remote cat reads until end of input. Without this close it would keep waiting, and so
    // would the read of the output below.
    child->stdin_pipe().close();
    // Output is drained before the wait, since a child blocked on a full pipe would never exit.
    const auto output = read_child_output(*child);
    ASSERT_TRUE(output);
    ASSERT_TRUE(child->wait_for_exit());
    ASSERT_TRUE(child->reap().success()) << output->second;
  }
  const std::string keys = read_text(server.home() / ".ssh" / "authorized_keys");
  // First and last position agree when the key occurs once, but also when it is missing, so the
  // next check has to prove that it is there.
  EXPECT_EQ(keys.find(other_key), keys.rfind(other_key));
  EXPECT_NE(keys.find(other_key + "\n"), std::string::npos);
  // Modes 700 for the folder and 600 for the file, as the command's chmod calls set them.
  EXPECT_EQ(fs::status(server.home() / ".ssh").permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(fs::status(server.home() / ".ssh" / "authorized_keys").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  // The workstation's own key still logs in, so the install kept the existing entries.
  EXPECT_TRUE(remote_check(target));
}

}  // namespace
}  // namespace ks::test
