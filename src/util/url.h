#pragma once
// URL texts: the origin of an address, matching addresses against allowed
// patterns, percent-encoding a path segment or query value, and a base
// address made ready for a path. Plain text
// work on ASCII, independent of the locale; no function here fails with a
// message (a URL that does not read gives nothing or no match).
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ks {

// The origin of an absolute URL: "scheme://host[:port]" with scheme and host
// in lower case and the scheme's default port left out, so that two URLs of
// the same origin give the same text. Nothing for a URL without a host, with
// user information, or with a host or port that is not plainly written; such
// a URL is never taken for one of the window's own pages.
std::optional<std::string> url_origin(std::string_view url);

// Whether the URL matches one of the patterns, in which "*" stands for any
// run of characters and everything else matches itself. The scheme is
// compared in lower case (write the patterns so); a URL without a scheme or
// holding control characters matches none.
bool url_matches_any(std::string_view url, std::span<const std::string_view> patterns);

// Percent-encodes everything but the unreserved characters (A-Z a-z 0-9 - . _ ~),
// so that the text stays one path segment or one query value ("." and ".."
// are encoded too, as they would be taken for dot segments).
std::string percent_encode(std::string_view text);

// Whether an IP address in its usual text form is one of this machine's
// loopback addresses: IPv4 127.0.0.0/8 written as four decimal numbers, or
// IPv6 "::1" (with or without the brackets of a URL host). Names never are.
bool is_loopback_address(std::string_view address);

// Whether a URL's host, as written, names this machine: "localhost" (any
// case, no trailing dot) or a loopback address. Any other name is not one,
// even where it resolves to 127.0.0.1.
bool is_loopback_host(std::string_view host);

// A base address (an origin, or an origin and a path) with its trailing
// slashes removed, ready for a path that begins with "/".
std::string trim_trailing_slashes(std::string_view base);

}  // namespace ks
