/*
 * Assembles the endpoints afresh on each call from the built-in origins, with replacements from
 * the environment only where KS_TEST_HOOKS is defined.
 */
#include "account/service_endpoints.h"

#include <charconv>

#include "platform/environment.h"
#include "util/http_client.h"
#include "util/path_text.h"

namespace ks::account {
namespace {

constexpr const char* kApiBase = "https://api.kestrin.example";
constexpr const char* kWebBase = "https://www.kestrin.example";

#ifdef KS_TEST_HOOKS
// Each variable works on its own, so a test can replace one origin and keep the rest. A CA path
// that path_from_text rejects leaves ca_file as it was.
void apply_test_overrides(ServiceEndpoints& endpoints) {
  if (auto api = platform::env_get("KS_ACCOUNT_API_BASE")) endpoints.api_base = *api;
  if (auto web = platform::env_get("KS_ACCOUNT_WEB_BASE")) endpoints.web_base = *web;
  if (auto ca = platform::env_get("KS_ACCOUNT_CA_FILE")) {
    if (auto file = path_from_text(*ca)) endpoints.ca_file = *file;
  }
  if (auto text = platform::env_get("KS_ACCOUNT_DEADLINE_MS")) {
    long long ms = 0;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), ms);
    // The whole text must be a positive number: "500" gives 500 ms, while "500ms", "0" or an
    // overflowing value keeps the default.
    if (error == std::errc() && end == text->data() + text->size() && ms > 0)
      endpoints.deadline = std::chrono::milliseconds(ms);
  }
}
#endif

}  // namespace

ServiceEndpoints service_endpoints() {
  ServiceEndpoints endpoints{kApiBase, kWebBase};
  endpoints.allow_loopback_http = http::kLoopbackHttpForTests;
#ifdef KS_TEST_HOOKS
  apply_test_overrides(endpoints);
#endif
  return endpoints;
}

}  // namespace ks::account
