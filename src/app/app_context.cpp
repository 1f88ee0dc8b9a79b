#include "app/app_context.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <iterator>

#include "config/app_config.h"
#include "platform/environment.h"

namespace ks {
namespace {

#ifdef KS_TEST_HOOKS
// Test runs set this variable to take the start-up failure path with the real
// version check: the version text then reads as empty.
constexpr std::string_view kBreakContextVariable = "KS_TEST_BREAK_APP_CONTEXT";
#endif

std::expected<std::uint64_t, std::string> parse_version_number(std::string_view text, std::string_view whole) {
  std::uint64_t value = 0;
  const bool leading_zero = text.size() > 1 && text.front() == '0';
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || leading_zero || error != std::errc() || end != text.data() + text.size()) {
    return std::unexpected("invalid semantic version \"" + std::string(whole) + "\"");
  }
  return value;
}

bool is_url_scheme(std::string_view scheme) {
  if (scheme.empty() || !std::isalpha(static_cast<unsigned char>(scheme.front()))) return false;
  return std::ranges::all_of(scheme, [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
  });
}

char to_lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool is_host_character(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.'; }

// A bracketed IPv6 address, or a name or IPv4 address made of letters,
// digits, dots and hyphens. Percent escapes, international names and
// anything a browser would rewrite are refused rather than decoded.
bool is_plain_host(std::string_view host) {
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
    return std::ranges::all_of(host.substr(1, host.size() - 2), [](char c) {
      return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.';
    });
  }
  return !host.empty() && std::ranges::all_of(host, is_host_character);
}

std::optional<unsigned> parse_port(std::string_view text) {
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || text.size() > 5 || error != std::errc() || end != text.data() + text.size() || value > 65535) {
    return std::nullopt;
  }
  return value;
}

bool is_default_port(std::string_view scheme, unsigned port) {
  return ((scheme == "http" || scheme == "ws") && port == 80) ||
         ((scheme == "https" || scheme == "wss") && port == 443);
}

// "*" stands for any run of characters; everything else matches itself.
bool glob_matches(std::string_view pattern, std::string_view text) {
  const std::size_t star = pattern.find('*');
  if (star == std::string_view::npos) return pattern == text;
  if (!text.starts_with(pattern.substr(0, star))) return false;
  const std::string_view rest = pattern.substr(star + 1);
  for (std::size_t start = star; start <= text.size(); ++start) {
    if (glob_matches(rest, text.substr(start))) return true;
  }
  return false;
}

}  // namespace

const EmbeddedAsset* AppContext::find_asset(std::string_view path) const {
  const auto it = std::ranges::find(assets, path, &EmbeddedAsset::path);
  return it == assets.end() ? nullptr : &*it;
}

std::expected<SemanticVersion, std::string> parse_semantic_version(std::string_view text) {
  std::string_view core = text.substr(0, text.find_first_of("-+"));
  SemanticVersion version;
  std::uint64_t* parts[] = {&version.major, &version.minor, &version.patch};
  for (std::size_t index = 0; index < 3; ++index) {
    const std::size_t dot = core.find('.');
    if ((index < 2) == (dot == std::string_view::npos)) {
      return std::unexpected("invalid semantic version \"" + std::string(text) + "\"");
    }
    auto number = parse_version_number(core.substr(0, dot), text);
    if (!number) return std::unexpected(number.error());
    *parts[index] = *number;
    core = index < 2 ? core.substr(dot + 1) : std::string_view();
  }
  return version;
}

std::expected<AppContext, std::string> build_app_context(std::span<const EmbeddedAsset> assets) {
  std::string_view version_text = config::kVersion;
#ifdef KS_TEST_HOOKS
  if (platform::env_get(kBreakContextVariable)) version_text = {};
#endif
  auto version = parse_semantic_version(version_text);
  if (!version) return std::unexpected(version.error());
  if (!url_origin(config::kDevServerUrl)) {
    return std::unexpected("invalid development server address \"" + std::string(config::kDevServerUrl) + "\"");
  }

  const config::WindowConfig& window = config::kMainWindow;
  return AppContext{
      .identifier = std::string(config::kIdentifier),
      .product_name = std::string(config::kProductName),
      .version_text = std::string(version_text),
      .version = *version,
      .authors = std::string(config::kAuthors),
      .description = std::string(config::kDescription),
      .package_name = std::string(config::kPackageName),
      .dev_server_url = std::string(config::kDevServerUrl),
      .window = {std::string(window.label), std::string(window.start_page), std::string(window.title), window.width,
                 window.height, window.min_width, window.min_height},
      .assets = assets,
  };
}

std::optional<std::string> url_origin(std::string_view url) {
  const std::size_t separator = url.find("://");
  if (separator == std::string_view::npos || !is_url_scheme(url.substr(0, separator))) return std::nullopt;
  std::string origin;
  std::ranges::transform(url.substr(0, separator), std::back_inserter(origin), to_lower);
  const std::string scheme = origin;
  // Everything up to the path, query or fragment is the authority; user
  // information ("name@") or a backslash there makes the URL no origin at
  // all, so that "http://localhost:1420@evil.example/" never passes for
  // the host before its "@".
  std::string_view authority = url.substr(separator + 3);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  const std::size_t port_colon = authority.find(':', authority.starts_with('[') ? authority.find(']') : 0);
  const std::string_view host = authority.substr(0, port_colon);
  if (!is_plain_host(host)) return std::nullopt;
  origin += "://";
  std::ranges::transform(host, std::back_inserter(origin), to_lower);
  if (port_colon != std::string_view::npos) {
    const auto port = parse_port(authority.substr(port_colon + 1));
    if (!port) return std::nullopt;
    if (!is_default_port(scheme, *port)) origin += ":" + std::to_string(*port);
  }
  return origin;
}

bool opener_may_open_url(std::string_view url) {
  if (std::ranges::any_of(url, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; })) {
    return false;
  }
  // Schemes are case-insensitive; the patterns are written in lower case.
  std::string normalised(url);
  const std::size_t colon = normalised.find(':');
  if (colon == std::string::npos || !is_url_scheme(std::string_view(normalised).substr(0, colon))) return false;
  std::transform(normalised.begin(), normalised.begin() + static_cast<std::ptrdiff_t>(colon), normalised.begin(),
                 to_lower);
  return std::ranges::any_of(config::kOpenerUrlPatterns,
                             [&](std::string_view pattern) { return glob_matches(pattern, normalised); });
}

}  // namespace ks
