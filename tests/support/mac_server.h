#pragma once
// A stand-in for the remote Mac: Debian's OpenSSH server on a free port of
// 127.0.0.1 (and ::1 where the system has it), run as this process's user
// with a host key of its own and key login only. The Mac user's home is a
// folder of the server's (sshd sets HOME to it and the SFTP server starts in
// it), whose ~/.bashrc puts the fake macOS tools of tests/fake-tools/mac
// first on PATH; Flutter sits under ~/development/flutter/bin.
//
// SshClient is the workstation's side: ssh and scp wrappers first on the
// tool search path that log in with $HOME/.ssh/id_ed25519 (the client itself
// reads the account's home, not $HOME) and keep a known-hosts file of their
// own. With the file upload_delay_flag() present, the ssh wrapper waits 30 s
// before it starts an upload; set_keepalive_interval shortens the keep-alive
// interval the program gives ssh (its count of unanswered keep-alives stays).
//
// StalledSshPeer is a Mac that has gone silent: it accepts connections,
// sends an SSH greeting and then nothing, holding them open.
//
// Both throw std::runtime_error when they cannot be set up, and remove their
// folders (and stop the server) when they die.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/process.h"
#include "support/scoped_env.h"

namespace ks::test {

class MacServer {
 public:
  MacServer();
  ~MacServer();
  MacServer(const MacServer&) = delete;
  MacServer& operator=(const MacServer&) = delete;

  std::uint16_t port() const { return port_; }
  const std::string& user() const { return user_; }
  const std::filesystem::path& home() const { return home_; }
  bool listens_on_ipv6() const;
  // The server's own process, a child of this one.
  std::uint32_t pid() const { return sshd_->id(); }

  // Adds a public key line to the user's authorized keys.
  void authorize(const std::string& public_key) const;
  // The tools (sw_vers, flutter, xcodebuild, pod) that act as not installed.
  void set_missing_tools(const std::vector<std::string>& tools) const;
  // While on, the Mac drops the connection in the middle of an upload.
  void set_drop_upload(bool on) const;
  // The server's log (sshd -e).
  std::string log() const;

 private:
  std::filesystem::path root_;
  std::filesystem::path home_;
  std::string user_;
  std::uint16_t port_ = 0;
  std::optional<platform::Child> sshd_;
};

class SshClient {
 public:
  SshClient();
  ~SshClient();
  SshClient(const SshClient&) = delete;
  SshClient& operator=(const SshClient&) = delete;

  // The folder of the wrappers, for a program started with it first on PATH.
  std::filesystem::path bin() const { return root_ / "bin"; }
  const std::filesystem::path& known_hosts() const { return known_hosts_; }
  std::filesystem::path upload_delay_flag() const { return root_ / "delay-upload"; }
  // Every ssh call's ServerAliveInterval becomes this many seconds.
  void set_keepalive_interval(int seconds) const;

 private:
  std::filesystem::path root_;
  std::filesystem::path known_hosts_;
  std::optional<ScopedEnv> env_;
};

class StalledSshPeer {
 public:
  StalledSshPeer();
  ~StalledSshPeer();
  StalledSshPeer(const StalledSshPeer&) = delete;
  StalledSshPeer& operator=(const StalledSshPeer&) = delete;

  std::uint16_t port() const { return port_; }
  // Connections accepted so far.
  int accepted() const { return accepted_.load(); }

 private:
  void serve();

  int listener_ = -1;
  int stop_[2] = {-1, -1};
  std::uint16_t port_ = 0;
  std::atomic<int> accepted_{0};
  std::thread thread_;
};

// A free TCP port of 127.0.0.1 right now.
std::uint16_t free_local_port();

}  // namespace ks::test
