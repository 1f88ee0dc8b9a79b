#include "util/url.h"

#include <algorithm>
#include <charconv>

#include "util/ascii.h"

namespace ks {
namespace {

bool is_url_scheme(std::string_view scheme) {
  if (scheme.empty() || !is_ascii_letter(scheme.front())) return false;
  return std::ranges::all_of(
      scheme, [](char c) { return is_ascii_letter(c) || is_ascii_digit(c) || c == '+' || c == '-' || c == '.'; });
}

bool is_host_character(char c) { return is_ascii_letter(c) || is_ascii_digit(c) || c == '-' || c == '.'; }

// A bracketed IPv6 address, or a name or IPv4 address made of letters,
// digits, dots and hyphens. Percent escapes, international names and
// anything a browser would rewrite are refused rather than decoded.
bool is_plain_host(std::string_view host) {
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
    return std::ranges::all_of(host.substr(1, host.size() - 2),
                               [](char c) { return is_ascii_hex_digit(c) || c == ':' || c == '.'; });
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

// A decimal number 0 to 255 without a leading zero (which some readers take
// for octal).
std::optional<unsigned> parse_ipv4_part(std::string_view text) {
  if (text.empty() || text.size() > 3 || (text.size() > 1 && text.front() == '0')) return std::nullopt;
  if (!std::ranges::all_of(text, is_ascii_digit)) return std::nullopt;
  unsigned value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value <= 255 ? std::optional(value) : std::nullopt;
}

bool is_loopback_ipv4(std::string_view address) {
  std::optional<unsigned> first;
  for (int part = 0; part < 4; ++part) {
    const std::size_t dot = address.find('.');
    if ((part < 3) == (dot == std::string_view::npos)) return false;
    const auto value = parse_ipv4_part(address.substr(0, dot));
    if (!value) return false;
    if (part == 0) first = value;
    address = part < 3 ? address.substr(dot + 1) : std::string_view();
  }
  return first == 127u;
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

std::optional<std::string> url_origin(std::string_view url) {
  const std::size_t separator = url.find("://");
  if (separator == std::string_view::npos || !is_url_scheme(url.substr(0, separator))) return std::nullopt;
  const std::string scheme = ascii_lower(url.substr(0, separator));
  // Everything up to the path, query or fragment is the authority; user
  // information ("name@") or a backslash there makes the URL no origin at
  // all, so that "http://localhost:1420@evil.example/" never passes for
  // the host before its "@".
  std::string_view authority = url.substr(separator + 3);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  const std::size_t port_colon = authority.find(':', authority.starts_with('[') ? authority.find(']') : 0);
  const std::string_view host = authority.substr(0, port_colon);
  if (!is_plain_host(host)) return std::nullopt;
  std::string origin = scheme + "://" + ascii_lower(host);
  if (port_colon != std::string_view::npos) {
    const auto port = parse_port(authority.substr(port_colon + 1));
    if (!port) return std::nullopt;
    if (!is_default_port(scheme, *port)) origin += ":" + std::to_string(*port);
  }
  return origin;
}

bool url_matches_any(std::string_view url, std::span<const std::string_view> patterns) {
  if (std::ranges::any_of(url, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; })) {
    return false;
  }
  const std::size_t colon = url.find(':');
  if (colon == std::string_view::npos || !is_url_scheme(url.substr(0, colon))) return false;
  const std::string normalised = ascii_lower(url.substr(0, colon)) + std::string(url.substr(colon));
  return std::ranges::any_of(patterns, [&](std::string_view pattern) { return glob_matches(pattern, normalised); });
}

std::string percent_encode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  // "." and ".." as a whole would be taken as dot segments and move the path.
  const bool dot_segment = text == "." || text == "..";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    const bool unreserved =
        is_ascii_letter(c) || is_ascii_digit(c) || c == '-' || (c == '.' && !dot_segment) || c == '_' || c == '~';
    if (unreserved) {
      out += c;
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0F];
    }
  }
  return out;
}

bool is_loopback_address(std::string_view address) {
  if (address.size() > 2 && address.front() == '[' && address.back() == ']') {
    address = address.substr(1, address.size() - 2);
  }
  return address == "::1" || is_loopback_ipv4(address);
}

bool is_loopback_host(std::string_view host) { return ascii_lower(host) == "localhost" || is_loopback_address(host); }

std::string trim_trailing_slashes(std::string_view base) {
  while (!base.empty() && base.back() == '/') base.remove_suffix(1);
  return std::string(base);
}

}  // namespace ks
