// What makes an address worth showing, and which ones look like API servers.
#include <algorithm>
#include <cstddef>

#include "endpoints/endpoint_patterns.h"
#include "endpoints/scanner.h"
#include "util/ascii.h"
#include "util/utf8.h"

namespace ks {

// The function-local static compiles the patterns on the first call, and later calls return the
// same object.
const EndpointPatterns& endpoint_patterns() {
  static const EndpointPatterns patterns;
  return patterns;
}

namespace {

// Four decimal numbers 0..255 joined by dots, without leading zeros.
bool is_dotted_ipv4(std::string_view host) {
  if (host.size() > 15) return false;
  int parts = 0;
  std::size_t begin = 0;
  while (true) {
    const std::size_t dot = host.find('.', begin);
    const std::string_view part = host.substr(begin, dot == std::string_view::npos ? host.npos : dot - begin);
    // At most three digits reach std::stoi below, so it can neither throw nor overflow. The empty
    // check rejects "1..2.3" and a trailing dot.
    if (part.empty() || part.size() > 3 || !std::ranges::all_of(part, is_ascii_digit)) return false;
    if (part.size() > 1 && part[0] == '0') return false;
    if (std::stoi(std::string(part)) > 255) return false;
    ++parts;
    if (dot == std::string_view::npos) break;
    begin = dot + 1;
  }
  return parts == 4;
}

struct UrlParts {
  std::string_view host;
  bool has_port = false;
  std::string_view path;
};

std::optional<UrlParts> url_parts(std::string_view value) {
  const auto match = endpoint_patterns().URL_PARTS_RE.find(value);
  if (!match) return std::nullopt;
  return UrlParts{.host = *match->group(value, 1),
                  .has_port = match->group(value, 2).has_value(),
                  .path = match->group(value, 3).value_or(std::string_view{})};
}

}  // namespace

// The tests run from strongest to weakest, and their order matters. An excluding name beats an
// including one: "imageHost" matches both patterns and is rejected. A page or picture ending then
// rejects even a good name, and only when the name says nothing do the scheme, host, port and path
// decide.
bool is_likely_endpoint(std::string_view name, std::string_view value) {
  const EndpointPatterns& patterns = endpoint_patterns();
  if (patterns.NON_API_NAME_RE.matches(name)) return false;
  const std::string lower_value = ascii_lower(value);
  if (std::ranges::any_of(NON_ENDPOINT_SUFFIXES,
                          [&](std::string_view suffix) { return lower_value.ends_with(suffix); }))
    return false;
  if (patterns.API_NAME_RE.matches(name)) return true;
  const auto parts = url_parts(value);
  if (!parts) return false;
  if (value.starts_with("ws")) return true;
  if (parts->host.starts_with("api.") || parts->host.starts_with("gateway.") || parts->host == "localhost") return true;
  if (is_dotted_ipv4(parts->host)) return true;
  return parts->has_port || parts->path.starts_with("/api") || parts->path.find("/v1") != std::string_view::npos ||
         parts->path.find("/v2") != std::string_view::npos;
}

// An address that cannot be split into parts counts as ignored. The dot test limits suffix matches
// to real subdomains: for "github.com", "api.github.com" has '.' at index 14 - 10 - 1 = 3 and
// matches, while "mygithub.com" has 'y' at index 1 and does not.
bool is_ignored_host(std::string_view address) {
  const auto parts = url_parts(address);
  if (!parts) return true;
  const std::string host = ascii_lower(parts->host);
  return std::ranges::any_of(IGNORED_DOMAINS, [&](std::string_view domain) {
    return host == domain ||
           (host.size() > domain.size() && host.ends_with(domain) && host[host.size() - domain.size() - 1] == '.');
  });
}

// Counts 160 code points rather than bytes, so the cut does not fall inside a multi-byte
// character.
std::string line_snippet(std::string_view line) {
  const std::string_view trimmed = utf8::trim(line);
  std::size_t end = 0;
  for (int kept = 0; kept < 160 && end < trimmed.size(); ++kept) utf8::next_code_point(trimmed, end);
  return std::string(trimmed.substr(0, end));
}

}  // namespace ks
