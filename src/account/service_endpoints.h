#pragma once
// Where the vendor's account service and web site are. Both are HTTPS origins
// fixed when the program is built. Builds made for testing (KS_RELEASE off)
// also accept replacements from the environment, so that tests can point the
// real program at a local service; a release build never reads them.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace ks::account {

struct ServiceEndpoints {
  std::string api_base;                          // the account service's origin, no path
  std::string web_base;                          // the web site's origin, which holds the sign-in page
  std::optional<std::filesystem::path> ca_file;  // roots to trust instead of the system's
  std::chrono::milliseconds deadline{12'000};    // for each whole request
  bool allow_loopback_http = false;              // http::kLoopbackHttpForTests for the built-in endpoints
};

// The built-in endpoints. In test builds, each of these variables replaces
// its part when set: KS_ACCOUNT_API_BASE, KS_ACCOUNT_WEB_BASE (an https://
// origin, or http://127.0.0.1:PORT), KS_ACCOUNT_CA_FILE, KS_ACCOUNT_DEADLINE_MS.
ServiceEndpoints service_endpoints();

}  // namespace ks::account
