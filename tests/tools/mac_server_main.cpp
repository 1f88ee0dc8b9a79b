// ks-test-mac-server: the tests' stand-in for the remote Mac as a program, for
// the end-to-end tests (support/mac_server.h): the SSH server with the fake
// macOS tools, and the workstation's ssh/scp wrappers. Runs until SIGTERM or
// SIGINT. Prints one JSON line when ready:
//   {"port":N,"user":"…","home":"<the Mac user's home>","clientBin":"<the wrappers' folder>"}
// A test lets the Mac trust a key by appending it to <home>/.ssh/authorized_keys.
#include <csignal>
#include <iostream>

#include "support/mac_server.h"
#include "util/json.h"

int main() {
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  ks::test::SshClient client;
  ks::test::MacServer server;
  const ks::Json ready = {{"port", server.port()},
                          {"user", server.user()},
                          {"home", server.home().string()},
                          {"clientBin", client.bin().string()}};
  std::cout << ks::to_compact_json(ready) << std::endl;

  int received = 0;
  sigwait(&stop_signals, &received);
  return 0;
}
