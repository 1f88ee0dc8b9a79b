// The local services of the end-to-end tests as programs, one per service:
// ks-test-account-service (support/account_service.h) and
// ks-test-chat-service (support/chat_service.h), both built from this file.
// Usage: PROGRAM [--https FOLDER] [--approve-every-sign-in]; runs until
// SIGTERM or SIGINT. With --https it serves TLS with a test CA made in FOLDER.
// --approve-every-sign-in (the account service only, for `make try`) approves
// every sign-in ticket as it is issued. Prints one JSON line when ready:
//   {"port":N,"baseUrl":"http(s)://127.0.0.1:N…","caFile":"…" (with --https)}
// Tests drive it through its /__control/ endpoints.
#include <iostream>
#include <string_view>

#include "support/stop_signals.h"

#ifdef KS_CHAT_SERVICE
#include "support/chat_service.h"
using Service = ks::test::ChatService;
constexpr bool kSignsIn = false;
void approve_every_sign_in(Service&) {}
#else
#include "support/account_service.h"
using Service = ks::test::AccountService;
constexpr bool kSignsIn = true;
// The developer's account of `make try`.
void approve_every_sign_in(Service& service) {
  service.approve_every_sign_in("stand-in-token",
                                {{"id", 1}, {"name", "开发用替身账号"}, {"phone", ""}, {"email", "dev@localhost"}});
}
#endif

int main(int argc, char** argv) {
  std::optional<ks::test::TestCertificates> tls;
  bool approve_all = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--https" && i + 1 < argc) {
      tls = ks::test::make_test_certificates(argv[++i]);
    } else if (arg == "--approve-every-sign-in" && kSignsIn) {
      approve_all = true;
    } else {
      std::cerr << "usage: " << argv[0] << " [--https FOLDER]" << (kSignsIn ? " [--approve-every-sign-in]" : "")
                << "\n";
      return 2;
    }
  }
  const ks::test::StopSignals stop;  // before any server thread starts

  Service service(tls);
  if (approve_all) approve_every_sign_in(service);
  ks::Json ready = {{"port", service.port()}, {"baseUrl", service.base_url()}};
  if (tls) ready["caFile"] = tls->ca_file.string();
  std::cout << ks::to_compact_json(ready) << std::endl;

  stop.wait();
  return 0;
}
