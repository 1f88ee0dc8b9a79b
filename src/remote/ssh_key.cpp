/*
 * Creates and reads the workstation's key pair and prepares the window that installs its public
 * half on the Mac. remote_authorize makes sure the key exists, writes a batch file around
 * key_install_command and opens it. That file reads the public key from disk when it runs, so the
 * key must be there first.
 */
#include "remote/ssh_key.h"

#include <mutex>

#include "platform/known_folders.h"
#include "process/process_runner.h"
#include "util/error_text.h"
#include "util/files.h"
#include "util/path_text.h"
#include "util/utf8.h"

namespace ks {
namespace {

namespace fs = std::filesystem;

fs::path public_key_path(const fs::path& private_key) {
  fs::path path = private_key;
  // Appends to the file name itself, giving "id_ed25519.pub"; the `/=` operator would add a path
  // level instead.
  path += ".pub";
  return path;
}

// A second ssh-keygen started while the first is writing would find the file
// and stop at its overwrite question.
std::mutex& key_creation_mutex() {
  static std::mutex mutex;
  return mutex;
}

std::expected<void, std::string> create_key_pair(const fs::path& private_key) {
  // ssh-keygen does not create the folder for its output, so a user without .ssh needs it made
  // first.
  std::error_code error;
  fs::create_directories(private_key.parent_path(), error);
  if (error) return std::unexpected(error_context("创建 .ssh 目录失败", error));
  PreparedCommand keygen = tool_command("ssh-keygen");
  keygen.arg("-t").arg("ed25519").arg("-q").arg("-N").arg("").arg("-C").arg("kestrinnet-builder").arg("-f");
  keygen.arg(display_path(private_key));
  auto captured = run_capture(keygen);
  if (!captured) return std::unexpected(captured.error());
  if (!captured->success) {
    return std::unexpected("生成 SSH 密钥失败：" + std::string(utf8::trim(captured->stderr_text)));
  }
  return {};
}

// Starts cmd itself (not through tool_command): the console window must be
// visible and the batch file sees the user's own environment.
std::expected<void, std::string> open_console_window(const fs::path& batch_file) {
  PreparedCommand cmd;
  cmd.program = "cmd";
  // `start` takes a first quoted argument as the window's title, so one stands before the path,
  // which could otherwise be taken for the title.
  cmd.arg("/C").arg("start").arg("").arg(display_path(batch_file));
  auto started = start_tool(cmd, platform::ChildStdin::null_device());
  if (!started) return std::unexpected(error_context("无法打开命令行窗口", started.error()));
  return {};  // not waited for: the window lives on its own
}

}  // namespace

std::expected<fs::path, std::string> ssh_key_path() {
  const auto profile = platform::known_folder(platform::KnownFolder::profile);
  if (!profile) return std::unexpected("找不到用户目录");
  return *profile / ".ssh" / "id_ed25519";
}

std::expected<std::string, std::string> remote_public_key() {
  const auto private_key = ssh_key_path();
  if (!private_key) return std::unexpected(private_key.error());
  const fs::path public_key = public_key_path(*private_key);
  {
    // The lock covers both the look and the creation: a second caller waits, then finds the file
    // and skips ssh-keygen.
    std::lock_guard lock(key_creation_mutex());
    if (!is_existing_file(public_key)) {
      if (auto created = create_key_pair(*private_key); !created) return std::unexpected(created.error());
    }
  }
  auto text = read_file(public_key);
  if (!text) return std::unexpected(error_context("读取失败 " + display_path(public_key), text.error()));
  return std::string(utf8::trim(utf8::decode_lossy(*text)));
}

std::string key_install_command() {
  // `grep -xF` compares whole lines as plain text, so characters such as "+" or "." in the key
  // have no special meaning. The narrow modes are needed because sshd by default ignores a key
  // file that others can write to.
  return "k=$(cat); mkdir -p ~/.ssh && chmod 700 ~/.ssh && touch ~/.ssh/authorized_keys && "
         "chmod 600 ~/.ssh/authorized_keys && (grep -qxF \"$k\" ~/.ssh/authorized_keys || "
         "echo \"$k\" >> ~/.ssh/authorized_keys)";
}

std::string authorize_batch_text(const SshTarget& target, const fs::path& public_key) {
  std::string command;
  for (const char c : key_install_command()) {
    // The command stands inside double quotes on the batch line, so its own need a backslash: "$k"
    // is written as \"$k\".
    if (c == '"') command += '\\';
    command += c;
  }
  const std::string port = std::to_string(target.port);
  // The code page is switched to UTF-8 before the first Chinese text is shown. The key file takes
  // ssh's standard input, which leaves the password to be typed at the console. The errorlevel
  // test must directly follow the ssh line, as a command in between could change the value.
  const std::string lines[] = {
      "@echo off",
      "chcp 65001 >nul",
      "echo 正在把本机公钥添加到 " + target.destination + "，请输入这台 Mac 的登录密码（输入时不显示）",
      "ssh -p " + port + " -o StrictHostKeyChecking=accept-new " + target.destination + " \"" + command + "\" < \"" +
          display_path(public_key) + "\"",
      "if %errorlevel%==0 (echo. & echo 配置完成，可以关闭此窗口，回到Kestrin网点「测试连接」) else (echo. & echo "
      "配置失败，请检查地址、用户名和密码)",
      "pause",
  };
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

std::expected<void, std::string> remote_authorize(const RemoteMac& remote) {
  const auto target = ssh_target(remote);
  if (!target) return std::unexpected(target.error());
  // Called for its effect: it creates a missing key pair. The text it returns is not used.
  if (auto key = remote_public_key(); !key) return std::unexpected(key.error());
  const auto private_key = ssh_key_path();
  if (!private_key) return std::unexpected(private_key.error());
  const auto temp = temporary_folder();
  if (!temp) return std::unexpected(temp.error());
  const fs::path batch_file = *temp / "kestrin-authorize.bat";
  if (auto written = try_write_file(batch_file, authorize_batch_text(*target, public_key_path(*private_key)));
      !written) {
    return std::unexpected(error_context("写入脚本失败", written.error().error));
  }
  return open_console_window(batch_file);
}

}  // namespace ks
