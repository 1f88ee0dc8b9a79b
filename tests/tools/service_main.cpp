// The local services of the end-to-end tests as programs, one per service:
// ks-test-account-service (support/account_service.h) and
// ks-test-chat-service (support/chat_service.h), both built from this file.
// Usage: PROGRAM [--https FOLDER]; runs until SIGTERM or SIGINT. With --https
// it serves TLS with a test CA made in FOLDER. Prints one JSON line when ready:
//   {"port":N,"baseUrl":"http(s)://127.0.0.1:N…","caFile":"…" (with --https)}
// Tests drive it through its /__control/ endpoints.
#include <iostream>
#include <string_view>

#include "support/stop_signals.h"

#ifdef KS_CHAT_SERVICE
#include "support/chat_service.h"
using Service = ks::test::ChatService;
#else
#include "support/account_service.h"
using Service = ks::test::AccountService;
#endif

int main(int argc, char** argv) {
  std::optional<ks::test::TestCertificates> tls;
  if (argc == 3 && std::string_view(argv[1]) == "--https") {
    tls = ks::test::make_test_certificates(argv[2]);
  } else if (argc != 1) {
    std::cerr << "usage: " << argv[0] << " [--https FOLDER]\n";
    return 2;
  }
  const ks::test::StopSignals stop;  // before any server thread starts

  Service service(tls);
  ks::Json ready = {{"port", service.port()}, {"baseUrl", service.base_url()}};
  if (tls) ready["caFile"] = tls->ca_file.string();
  std::cout << ks::to_compact_json(ready) << std::endl;

  stop.wait();
  return 0;
}
