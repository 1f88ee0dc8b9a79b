// ks-test-account-service [--https FOLDER]: runs the local account service
// for end-to-end tests until SIGTERM or SIGINT. With --https it serves TLS
// with a test CA made in FOLDER. Prints one JSON line when ready:
//   {"port":N,"baseUrl":"http(s)://127.0.0.1:N","caFile":"…" (with --https)}
// Tests drive it through its /__control/ endpoints (support/account_service.h).
#include <csignal>
#include <iostream>
#include <string_view>

#include "support/account_service.h"

int main(int argc, char** argv) {
  std::optional<ks::test::TestCertificates> tls;
  if (argc == 3 && std::string_view(argv[1]) == "--https") {
    tls = ks::test::make_test_certificates(argv[2]);
  } else if (argc != 1) {
    std::cerr << "usage: ks-test-account-service [--https FOLDER]\n";
    return 2;
  }
  // Block the stop signals before the server's threads start, so that only
  // the sigwait below receives them.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  ks::test::AccountService service(tls);
  ks::Json ready = {{"port", service.port()}, {"baseUrl", service.base_url()}};
  if (tls) ready["caFile"] = tls->ca_file.string();
  std::cout << ks::to_compact_json(ready) << std::endl;

  int received = 0;
  sigwait(&stop_signals, &received);
  return 0;
}
