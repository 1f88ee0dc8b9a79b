// ks-test-mac-server: the tests' stand-in for the remote Mac as a program, for
// the end-to-end tests (support/mac_server.h): the SSH server with the fake
// macOS tools, and the workstation's ssh/scp wrappers. Runs until SIGTERM or
// SIGINT. Prints one JSON line when ready:
//   {"port":N,"user":"…","home":"<the Mac user's home>","clientBin":"<the wrappers' folder>"}
// A test lets the Mac trust a key by appending it to <home>/.ssh/authorized_keys.
#include <iostream>

#include "support/mac_server.h"
#include "support/stop_signals.h"
#include "util/json.h"

int main() {
  const ks::test::StopSignals stop;  // before any server thread starts

  ks::test::SshClient client;
  ks::test::MacServer server;
  const ks::Json ready = {{"port", server.port()},
                          {"user", server.user()},
                          {"home", server.home().string()},
                          {"clientBin", client.bin().string()}};
  std::cout << ks::to_compact_json(ready) << std::endl;

  stop.wait();
  return 0;
}
