#pragma once
// The workstation's own SSH key pair (id_ed25519 in the user's .ssh folder,
// made once with ssh-keygen and reused) and its installation on the Mac: a
// batch file that sends the public key over an interactive ssh call, opened
// in a visible console window where the user types the Mac's password once.
// Callable from any thread; the key's creation is serialised in this process.
//
// Messages: "找不到用户目录", "创建 .ssh 目录失败: …", run_capture's message,
// "生成 SSH 密钥失败：…", "读取失败 <path>: …", ssh_target's messages,
// "写入脚本失败: …", "无法打开命令行窗口: …".
#include <expected>
#include <filesystem>
#include <string>

#include "remote/ssh_target.h"
#include "settings/settings.h"

namespace ks {

// <profile>/.ssh/id_ed25519.
std::expected<std::filesystem::path, std::string> ssh_key_path();

// The public key text, trimmed; the key pair is created first when
// id_ed25519.pub is missing.
std::expected<std::string, std::string> remote_public_key();

// The remote command that appends the key read from standard input to
// ~/.ssh/authorized_keys unless a line equals it already.
std::string key_install_command();

// The batch file's text (UTF-8, CR LF line ends) for the target and the
// public key file.
std::string authorize_batch_text(const SshTarget& target, const std::filesystem::path& public_key);

// Writes kestrin-authorize.bat into the temporary folder and opens it in a
// new console window (cmd /C start "" <file>); returns once it is started.
std::expected<void, std::string> remote_authorize(const RemoteMac& remote);

}  // namespace ks
