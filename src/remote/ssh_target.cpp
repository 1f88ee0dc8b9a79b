/*
 * Turns the user's remote Mac settings into checked ssh and scp arguments and into the text fed to
 * the Mac's shell. ssh_target is the gate: it refuses unsupported characters, and the other
 * functions build on the target it returns.
 */
#include "remote/ssh_target.h"

#include "process/flutter_mirrors.h"
#include "util/ascii.h"
#include "util/utf8.h"

namespace ks {
namespace {

bool is_allowed_character(char c) {
  // The colon is there for IPv6 hosts; is_allowed_user rules it out again for the user.
  return is_ascii_letter(c) || is_ascii_digit(c) || c == '.' || c == '_' || c == '-' || c == ':';
}

bool is_allowed_name(std::string_view name) {
  // The user begins the destination argument, where a leading "-" would be read as an option.
  if (name.starts_with('-')) return false;
  for (const char c : name) {
    if (!is_allowed_character(c)) return false;
  }
  return true;
}

// A colon in the user would make scp read the text before it as the host.
bool is_allowed_user(std::string_view user) {
  return is_allowed_name(user) && user.find(':') == std::string_view::npos;
}

}  // namespace

std::expected<SshTarget, std::string> ssh_target(const RemoteMac& remote) {
  const std::string_view host = utf8::trim(remote.host);
  const std::string_view user = utf8::trim(remote.user);
  if (host.empty() || user.empty()) {
    return std::unexpected("请先在「设置 → 远程 Mac」里填写 Mac 的地址和用户名");
  }
  if (!is_allowed_name(host) || !is_allowed_user(user)) {
    return std::unexpected("Mac 地址或用户名含有不支持的字符");
  }
  SshTarget target;
  target.destination = std::string(user) + "@" + std::string(host);
  target.host = std::string(host);
  // Port 0 stands for "not set" and becomes ssh's usual 22.
  target.port = remote.port == 0 ? 22 : remote.port;
  return target;
}

std::vector<std::string> ssh_options(const SshTarget& target, std::string_view port_flag) {
  // BatchMode makes ssh fail instead of waiting for a password nobody can type. Three unanswered
  // probes 15 seconds apart end a silent connection after about 45 seconds. The port flag varies
  // because ssh takes "-p" and scp "-P".
  return {"-o",
          "BatchMode=yes",
          "-o",
          "ConnectTimeout=15",
          "-o",
          "StrictHostKeyChecking=accept-new",
          "-o",
          "ServerAliveInterval=15",
          "-o",
          "ServerAliveCountMax=3",
          std::string(port_flag),
          std::to_string(target.port)};
}

PreparedCommand remote_script_command(const SshTarget& target) {
  PreparedCommand command = tool_command(target.ssh);
  command.args = ssh_options(target, "-p");
  // `exec` lets the login shell replace the one sshd started, so its parent is the session that
  // ended_with_the_connection watches.
  command.arg(target.destination).arg("exec \"${SHELL:-/bin/zsh}\" -l -s");
  return command;
}

std::string environment_prelude() {
  // The user's start-up file comes first, so that the PATH entries go in front of its own and
  // mirrors set there win over the defaults.
  std::string prelude =
      "if [ -n \"$ZSH_VERSION\" ]; then [ -f ~/.zshrc ] && . ~/.zshrc >/dev/null 2>&1; "
      "elif [ -f ~/.bashrc ]; then . ~/.bashrc >/dev/null 2>&1; fi\n"
      "export PATH=\"$HOME/development/flutter/bin:$HOME/flutter/bin:/opt/homebrew/bin:/usr/local/bin:$PATH\"\n"
      "export LANG=en_US.UTF-8 LC_ALL=en_US.UTF-8\n";
  prelude += "export PUB_HOSTED_URL=\"${PUB_HOSTED_URL:-";
  prelude += kPubMirror;
  prelude += "}\" FLUTTER_STORAGE_BASE_URL=\"${FLUTTER_STORAGE_BASE_URL:-";
  prelude += kFlutterStorageMirror;
  prelude += "}\"\n";
  return prelude;
}

std::string remote_script_input(std::string_view script) { return environment_prelude() + std::string(script) + "\n"; }

std::string scp_remote_path(const SshTarget& target, std::string_view path) {
  if (target.host.find(':') == std::string::npos) return target.destination + ":" + std::string(path);
  // Cuts "@" and the host off the end: "me@fe80::1" has 10 characters, less 7 and 1 leaves "me".
  // The brackets keep scp from ending the host at its first colon.
  const std::string user = target.destination.substr(0, target.destination.size() - target.host.size() - 1);
  return user + "@[" + target.host + "]:" + std::string(path);
}

}  // namespace ks
