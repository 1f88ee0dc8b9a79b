// ks-test-mirror-server ROOT: runs the local download mirror of the tests
// (support/mirror_server.h), serving the files of ROOT, until SIGTERM or
// SIGINT. Prints one JSON line when ready: {"port":N,"baseUrl":"http://127.0.0.1:N"}.
#include <iostream>

#include "support/mirror_server.h"
#include "support/stop_signals.h"
#include "util/json.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: ks-test-mirror-server ROOT\n";
    return 2;
  }
  const ks::test::StopSignals stop;  // before any server thread starts

  ks::test::MirrorServer server(argv[1]);
  const std::string url = server.base_url();
  ks::Json ready = {{"port", std::stoi(url.substr(url.rfind(':') + 1))}, {"baseUrl", url}};
  std::cout << ks::to_compact_json(ready) << std::endl;

  stop.wait();
  return 0;
}
