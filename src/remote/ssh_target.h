#pragma once
// The connection layer of the remote Mac: the checked destination, the fixed
// ssh/scp options, the login-shell call and the text put in front of every
// script sent to the Mac. Pure functions; callable from any thread.
//
// Messages of ssh_target: "请先在「设置 → 远程 Mac」里填写 Mac 的地址和用户名",
// "Mac 地址或用户名含有不支持的字符".
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "process/tool_command.h"
#include "settings/settings.h"

namespace ks {

struct SshTarget {
  std::string destination;  // user@host, both trimmed and checked
  std::string host;         // the trimmed host, for scp paths
  std::string ssh = "ssh";
  std::string scp = "scp";
  std::uint16_t port = 22;
};

// Trims host and user and accepts only ASCII letters, digits and ". _ - :"
// (no ":" in the user, which scp would split there). A host or user that
// begins with "-" is refused as well, so that it can never reach ssh as an
// option. Port 0 becomes 22.
std::expected<SshTarget, std::string> ssh_target(const RemoteMac& remote);

// "-o BatchMode=yes -o ConnectTimeout=15 -o StrictHostKeyChecking=accept-new
// -o ServerAliveInterval=15 -o ServerAliveCountMax=3" then port_flag ("-p"
// for ssh, "-P" for scp) and the port. The keep-alive limit ends any call to
// a Mac that has gone silent (also one that stalls after its greeting, which
// ConnectTimeout does not cover) after 45 s, with ssh's "timed out".
std::vector<std::string> ssh_options(const SshTarget& target, std::string_view port_flag);

// ssh to the destination running the user's login shell, which reads its
// script from standard input.
PreparedCommand remote_script_command(const SshTarget& target);

// The four lines (each ending in a line feed) in front of every script: the
// user's shell start-up file, the Flutter and Homebrew folders on PATH, an
// English UTF-8 locale and the two Flutter mirrors unless already set.
std::string environment_prelude();

// What the login shell reads: the prelude, the script and a line feed.
std::string remote_script_input(std::string_view script);

// An scp source on the Mac: destination ":" path, with an IPv6 host in
// brackets (user@[::1]:path), which scp needs to find the path's start.
std::string scp_remote_path(const SshTarget& target, std::string_view path);

}  // namespace ks
