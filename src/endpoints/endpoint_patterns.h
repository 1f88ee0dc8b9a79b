#pragma once
// The fixed texts the endpoint scanner recognises addresses by.
#include <array>
#include <string>
#include <string_view>

#include "util/regex.h"

namespace ks {

// Compiled once per process on first use (thread-safe), then only read.
struct EndpointPatterns {
  // An address that is a whole quoted string; group 1 (single quotes) or 2.
  rx::Regex URL_LITERAL_RE = rx::Regex::fixed(R"re('((?:https?|wss?)://[^'\s]+)'|"((?:https?|wss?)://[^"\s]+)")re");
  rx::Regex ENV_LINE_RE =
      rx::Regex::fixed(R"re(^\s*(?:export\s+)?([A-Za-z_][\w.]*)\s*=\s*['"]?((?:https?|wss?)://[^'"\s#]+))re");
  rx::Regex YAML_LINE_RE = rx::Regex::fixed(R"re(^\s*([\w.-]+)\s*:\s*['"]?((?:https?|wss?)://[^'"\s#]+))re");
  // Applied to the text before an address's opening quote. DEFINE_KEY_RE is
  // its head, a middle part without ")" and its tail; the scanner uses the
  // parts to keep long lines cheap.
  static constexpr std::string_view DEFINE_HEAD = R"re(fromEnvironment\(\s*['"](\w+)['"])re";
  static constexpr std::string_view DEFINE_TAIL = R"re(defaultValue\s*:\s*$)re";
  rx::Regex DEFINE_KEY_RE = rx::Regex::fixed(std::string(DEFINE_HEAD) + "[^)]*" + std::string(DEFINE_TAIL));
  rx::Regex DEFINE_HEAD_RE = rx::Regex::fixed(DEFINE_HEAD);
  rx::Regex DEFINE_TAIL_RE = rx::Regex::fixed(DEFINE_TAIL);
  rx::Regex QUOTED_KEY_RE = rx::Regex::fixed(R"re(['"]([\w.-]+)['"]\s*:\s*$)re");
  rx::Regex ASSIGN_KEY_RE = rx::Regex::fixed(R"re((\w+)\s*[:=][^:=]*$)re");
  // Applied to the previous non-blank line when the address opens its line.
  rx::Regex PREV_LINE_KEY_RE = rx::Regex::fixed(R"re((\w+)\s*[:=]\s*$)re");
  rx::Regex API_NAME_RE = rx::Regex::fixed(
      R"re((?i)api|base|host|server|domain|endpoint|gateway|backend|socket|^ws|_ws|wsurl|baseurl|request)re");
  rx::Regex NON_API_NAME_RE = rx::Regex::fixed(
      R"re((?i)privacy|agreement|terms|policy|protocol|help|about|download|share|website|homepage|avatar|image|icon|logo|store|market)re");
  // Group 1 the host, group 2 the port with its colon, group 3 the path.
  rx::Regex URL_PARTS_RE = rx::Regex::fixed(R"re(^[a-z]+://([^/:?#]+)(:\d+)?([^?#]*))re");
};

const EndpointPatterns& endpoint_patterns();

// Endings of addresses of pages, pictures, documents and downloads.
inline constexpr std::array<std::string_view, 10> NON_ENDPOINT_SUFFIXES = {".html", ".htm", ".png",  ".jpg", ".jpeg",
                                                                           ".svg",  ".gif", ".webp", ".pdf", ".apk"};

// Public sites that projects link to without them being the project's own
// servers; a host equal to one of these or below it is not reported.
inline constexpr std::array<std::string_view, 24> IGNORED_DOMAINS = {
    // Flutter and Dart documentation, packages and the mainland-China mirror
    "flutter.dev", "dart.dev", "pub.dev", "flutter-io.cn",
    // code hosting
    "github.com", "githubusercontent.com",
    // a search company's site, API and CDN, static content
    "google.com", "googleapis.com", "gstatic.com", "apple.com", "w3.org",
    // reserved documentation domains
    "example.com", "example.org",
    // XML namespace hosts
    "android.com", "xmlpull.org", "cocoapods.org", "stackoverflow.com", "mozilla.org", "wikipedia.org",
    // licences
    "apache.org", "opensource.org", "creativecommons.org", "json-schema.org",
    // web fonts
    "typekit.net"};

}  // namespace ks
