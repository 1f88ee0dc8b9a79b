/*
 * Sets up SSH endpoints on the loopback interface by writing configuration files and shell scripts
 * into fresh temporary folders and letting the installed OpenSSH programs work from them. The
 * server's constructor lays out a home, makes a host key, has the configuration checked, starts
 * sshd and returns once a connection succeeds. Later controls are small files in these folders, so
 * a test changes behaviour without restarting anything. The stalled peer uses no OpenSSH program:
 * one thread serves a listening socket until a pipe tells it to stop.
 */
#include "support/mac_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "platform/environment.h"
#include "process/process_runner.h"
#include "support/paths.h"

namespace ks::test {
namespace {

namespace fs = std::filesystem;

// Kept absolute because sshd refuses to run when it is started by a relative name; it executes
// itself again for connections.
const fs::path kSshd = "/usr/sbin/sshd";

fs::path make_root(const std::string& prefix) {
  std::string pattern = (fs::temp_directory_path() / (prefix + "XXXXXX")).string();
  // mkdtemp replaces the six X characters inside `pattern` itself, so from here on the string
  // holds the real folder name. The folder starts out open to its owner alone, which is why the
  // permissions are widened next.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  // The server's user must be able to pass through it.
  fs::permissions(pattern, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
  return pattern;
}

void write_text(const fs::path& path, const std::string& text, bool executable = false) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  if (executable) fs::permissions(path, fs::perms::owner_all, fs::perm_options::add);
}

// A file that is missing gives an empty string, not an error, so a log can be asked for before
// anything was written to it.
std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The first element names the tool and the rest become its arguments, so `argv` must not be empty.
// A command that could not run and one that ended unsuccessfully both throw, with the run error or
// the tool's stderr in the message.
std::string run_or_throw(const std::vector<std::string>& argv) {
  PreparedCommand command = tool_command(argv.front());
  command.args.assign(argv.begin() + 1, argv.end());
  auto captured = run_capture(command);
  if (!captured || !captured->success) {
    throw std::runtime_error(argv.front() + " failed: " + (captured ? captured->stderr_text : captured.error()));
  }
  return captured->stdout_text;
}

// Completes a TCP handshake and hangs up, so true means that something listens on the port, not
// that an SSH login would work. Without IPv6 on the system the AF_INET6 attempt simply gives
// false.
bool can_connect(int family, std::uint16_t port) {
  const int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  bool connected = false;
  if (family == AF_INET) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  } else {
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_port = htons(port);
    address.sin6_addr = in6addr_loopback;
    connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ::close(fd);
  return connected;
}

// AllowUsers names the account running the tests. If that is root, prohibit-password still admits
// it with a key.
std::string sshd_config(const fs::path& root, const fs::path& home, const std::string& user, std::uint16_t port) {
  std::ostringstream config;
  config << "Port " << port << "\n"
         << "ListenAddress 127.0.0.1\nListenAddress ::1\n"
         << "HostKey " << (root / "host_ed25519").string() << "\n"
         << "PidFile " << (root / "sshd.pid").string() << "\n"
         << "UsePAM no\nPasswordAuthentication no\nKbdInteractiveAuthentication no\n"
         << "PermitRootLogin prohibit-password\nAllowUsers " << user
         << "\n"
         // The home lies under the shared temporary folder, which key checks refuse.
         << "StrictModes no\n"
         << "AuthorizedKeysFile " << (home / ".ssh" / "authorized_keys").string() << "\n"
         << "SetEnv HOME=" << home.string() << "\n"
         << "Subsystem sftp internal-sftp -d " << home.string() << "\n"
         << "LogLevel VERBOSE\n";
  return config.str();
}

void install_mac_tools(const fs::path& home) {
  const fs::path tools = fake_tools_dir() / "mac";
  fs::create_directories(home / "fakebin");
  for (const char* name : {"sw_vers", "xcodebuild", "pod", "ditto", "tar"}) {
    fs::create_symlink(tools / name, home / "fakebin" / name);
  }
  fs::create_directories(home / "development" / "flutter" / "bin");
  fs::create_symlink(tools / "flutter", home / "development" / "flutter" / "bin" / "flutter");
  write_text(home / ".bashrc", "export PATH=\"$HOME/fakebin:$PATH\"\n");
  // Creates the .ssh folder as well, which authorize() needs because it only opens the file for
  // appending. While the file is empty no key is accepted.
  write_text(home / ".ssh" / "authorized_keys", "");
}

}  // namespace

// The zeroed address asks for port 0, so the kernel picks a free port and getsockname reads back
// which one. The socket is closed again before returning, so nothing reserves the number for the
// caller.
std::uint16_t free_local_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    throw std::runtime_error("no free port");
  }
  ::close(fd);
  return ntohs(address.sin_port);
}

MacServer::MacServer() : root_(make_root("ks-test-mac-")), home_(root_ / "home") {
  const passwd* account = ::getpwuid(::getuid());
  if (account == nullptr) throw std::runtime_error("no account for this user");
  user_ = account->pw_name;
  install_mac_tools(home_);
  // The empty passphrase lets sshd load the key without anyone to type one in.
  run_or_throw({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", (root_ / "host_ed25519").string()});
  // sshd refuses to start without its privilege-separation folder.
  std::error_code ignored;
  fs::create_directories("/run/sshd", ignored);
  port_ = free_local_port();
  write_text(root_ / "sshd_config", sshd_config(root_, home_, user_, port_));
  // Test mode makes sshd check the configuration and host key and exit, so a mistake is reported
  // here with its message instead of as a server that does not answer.
  run_or_throw({kSshd.string(), "-t", "-f", (root_ / "sshd_config").string()});
  // The exec turns the shell into sshd, and -D keeps sshd in the foreground, so the child's id is
  // the server's own. With -e the log goes to stderr, which the redirection appends to the file
  // that log() reads.
  PreparedCommand sshd =
      tool_command("sh").arg("-c").arg("exec '" + kSshd.string() + "' -D -e -f '" + (root_ / "sshd_config").string() +
                                       "' 2>>'" + (root_ / "sshd.log").string() + "'");
  auto started = start_tool(sshd, platform::ChildStdin::null_device());
  if (!started) throw std::runtime_error("sshd: " + started.error());
  sshd_.emplace(std::move(*started));
  // Waits at most about 5 seconds (100 pauses of 50 ms). Only IPv4 is tried, since ::1 may not
  // exist on this system.
  for (int attempt = 0; attempt < 100 && !can_connect(AF_INET, port_); ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (!can_connect(AF_INET, port_)) throw std::runtime_error("sshd does not answer: " + log());
}

MacServer::~MacServer() {
  if (sshd_) {
    // The kill has to come first, because a foreground sshd runs until it is signalled and the
    // wait would not end. The folder goes last, once the server no longer uses it.
    platform::kill_process_tree(sshd_->id());
    (void)sshd_->wait_for_exit();
    sshd_->reap();
  }
  std::error_code ignored;
  fs::remove_all(root_, ignored);
}

bool MacServer::listens_on_ipv6() const { return can_connect(AF_INET6, port_); }

void MacServer::authorize(const std::string& public_key) const {
  std::ofstream(home_ / ".ssh" / "authorized_keys", std::ios::app) << public_key << "\n";
}

// Each call replaces the whole list, one name per line: {"pod", "flutter"} becomes
// "pod\nflutter\n", and an empty vector makes every tool available again.
void MacServer::set_missing_tools(const std::vector<std::string>& tools) const {
  std::string lines;
  for (const std::string& tool : tools) lines += tool + "\n";
  write_text(home_ / ".missing", lines);
}

void MacServer::set_drop_upload(bool on) const {
  std::error_code ignored;
  if (on) {
    write_text(home_ / ".drop-upload", "");
  } else {
    fs::remove(home_ / ".drop-upload", ignored);
  }
}

std::string MacServer::log() const { return read_text(root_ / "sshd.log"); }

SshClient::SshClient() : root_(make_root("ks-test-ssh-client-")), known_hosts_(root_ / "known_hosts") {
  // $HOME is left for the wrapper's shell to expand, so it follows the environment of each call,
  // while the known-hosts path is fixed here. IdentitiesOnly keeps an agent's other keys from
  // being offered.
  const std::string options =
      "-o \"IdentityFile=$HOME/.ssh/id_ed25519\" -o IdentitiesOnly=yes -o \"UserKnownHostsFile=" +
      known_hosts_.string() + "\" -o GlobalKnownHostsFile=/dev/null";
  // The first loop leaves the last argument in `last`. The keep-alive loop rotates the arguments:
  // each pass shifts one off the front and appends it, rewritten if it matches, so the order
  // survives. With 2 in the file, "-o ServerAliveInterval=15 host" becomes "-o
  // ServerAliveInterval=2 host". The final exec needs the full path, since a plain "ssh" would
  // find this wrapper again.
  write_text(root_ / "bin" / "ssh",
             "#!/bin/sh\n"
             "# The upload is the call whose remote command starts with /bin/sh.\n"
             "for last; do :; done\n"
             "if [ -f '" +
                 (root_ / "keepalive").string() +
                 "' ]; then\n"
                 "  n=$(cat '" +
                 (root_ / "keepalive").string() +
                 "')\n"
                 "  for a; do shift; case \"$a\" in ServerAliveInterval=*) a=ServerAliveInterval=$n ;; esac; set -- "
                 "\"$@\" \"$a\"; done\n"
                 "fi\n"
                 "case \"$last\" in '/bin/sh -c '*) [ -f '" +
                 upload_delay_flag().string() +
                 "' ] && sleep 30 ;; esac\n"
                 "exec /usr/bin/ssh " +
                 options + " \"$@\"\n",
             true);
  write_text(root_ / "bin" / "scp", "#!/bin/sh\nexec /usr/bin/scp " + options + " \"$@\"\n", true);
  env_.emplace();
  env_->set("PATH", (root_ / "bin").string() + ":" + platform::env_get("PATH").value_or("/usr/bin:/bin"));
  refresh_tool_path();
}

// The wrapper reads the file at each start, so connections already running keep their interval.
void SshClient::set_keepalive_interval(int seconds) const { write_text(root_ / "keepalive", std::to_string(seconds)); }

SshClient::~SshClient() {
  std::error_code ignored;
  fs::remove_all(root_, ignored);
  // The environment override is dropped before the refresh, so that the refresh no longer works
  // with the wrappers' PATH.
  env_.reset();
  refresh_tool_path();
}

}  // namespace ks::test

namespace ks::test {

StalledSshPeer::StalledSshPeer() {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_, 16) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0 ||
      ::pipe2(stop_, O_CLOEXEC) != 0) {
    throw std::runtime_error("stalled peer: cannot listen");
  }
  port_ = ntohs(address.sin_port);
  // Started last, because serve() uses the listener and the pipe at once.
  thread_ = std::thread([this] { serve(); });
}

// Closing the write end hangs up the pipe, which wakes the poll in serve(). The descriptors that
// the thread polls are closed only after the join.
StalledSshPeer::~StalledSshPeer() {
  ::close(stop_[1]);
  thread_.join();
  ::close(stop_[0]);
  ::close(listener_);
}

void StalledSshPeer::serve() {
  std::vector<int> held;
  while (true) {
    pollfd waiting[2] = {{listener_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
    // A hangup is reported as POLLHUP even though only POLLIN was requested, hence the test for
    // any event. It comes before the accept, so a waiting connection does not delay the stop.
    if (::poll(waiting, 2, -1) < 0 || waiting[1].revents != 0) break;
    const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    constexpr std::string_view greeting = "SSH-2.0-OpenSSH_9.6\r\n";
    (void)!::write(connection, greeting.data(), greeting.size());
    // Keeping the descriptor open is what leaves the client waiting; a close would show it the end
    // of the stream. The count rises after this, so a counted connection is already held.
    held.push_back(connection);
    ++accepted_;
  }
  for (const int connection : held) ::close(connection);
}

}  // namespace ks::test
