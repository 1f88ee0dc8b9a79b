#include "util/url.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>

namespace ks {
namespace {

TEST(UrlOrigin, GivesSchemeHostAndPortInOneSpelling) {
  const std::pair<std::string_view, std::optional<std::string>> cases[] = {
      {"http://localhost:1420/", "http://localhost:1420"},
      {"HTTP://LocalHost:1420/src/main.ts?t=1#top", "http://localhost:1420"},
      {"http://localhost:01420", "http://localhost:1420"},
      {"http://localhost:80/", "http://localhost"},
      {"https://example.com:443/a", "https://example.com"},
      {"ks://app/index.html", "ks://app"},
      {"http://[::1]:1420/", "http://[::1]:1420"},
      {"http://localhost:1420@evil.example/", std::nullopt},
      {"http://user:secret@localhost:1420/", std::nullopt},
      {"http://evil.example\\@localhost:1420/", std::nullopt},
      {"http://local%68ost:1420/", std::nullopt},
      {"http://localhost:/", std::nullopt},
      {"http://localhost:65536/", std::nullopt},
      {"http://localhost:1420:1421/", std::nullopt},
      {"http:///index.html", std::nullopt},
      {"localhost:1420", std::nullopt},
      {"data:text/html,<p>x</p>", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [url, origin] : cases) EXPECT_EQ(url_origin(url), origin) << url;
}

// What the development host counts as its own pages: the development
// server's origin exactly, not any page on the loop-back address.
TEST(UrlOrigin, MatchesTheDevelopmentServerOnlyAtItsOwnOrigin) {
  const auto dev_origin = url_origin("http://localhost:1420/");
  ASSERT_TRUE(dev_origin.has_value());
  const std::pair<std::string_view, bool> cases[] = {
      {"http://localhost:1420/", true},
      {"http://localhost:1420/index.html?x=1", true},
      {"http://localhost:1420", true},
      {"http://localhost:1421/", false},
      {"http://localhost:14200/", false},
      {"http://localhost:142/", false},
      {"http://localhost/", false},
      {"http://127.0.0.1:1420/", false},
      {"http://evil.example:1420/", false},
      {"http://localhost.evil.example:1420/", false},
      {"https://localhost:1420/", false},
      {"ws://localhost:1420/", false},
      {"http://localhost:1420@evil.example/", false},
      {"http://localhost:1420\\@evil.example/", false},
      {"ks://app/index.html", false},
      {"file:///etc/passwd", false},
      {"about:blank", false},
  };
  for (const auto& [url, own] : cases) EXPECT_EQ(url_origin(url) == dev_origin, own) << url;
}

TEST(UrlMatchesAny, LetsAStarStandForAnyRunAndComparesTheSchemeInLowerCase) {
  constexpr std::array<std::string_view, 2> patterns = {"http://localhost:*/*", "mailto:*"};
  const std::pair<std::string_view, bool> cases[] = {
      {"http://localhost:1420/", true},    {"HTTP://localhost:1420/index.html", true},
      {"http://LOCALHOST:1420/", false},   {"http://localhost/", false},
      {"http://localhost:1420", false},    {"mailto:", true},
      {"MailTo:team@example.com", true},   {"mailto:team@example.com\r\nBcc:x", false},
      {"1mailto:team@example.com", false}, {"", false},
  };
  for (const auto& [url, matches] : cases) EXPECT_EQ(url_matches_any(url, patterns), matches) << url;
  EXPECT_FALSE(url_matches_any("http://localhost:1420/", {}));
}

TEST(PercentEncode, KeepsOnlyUnreservedCharactersAndDotSegments) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"AZaz09-._~", "AZaz09-._~"},
      {"a b/c?d#e&f=g%", "a%20b%2Fc%3Fd%23e%26f%3Dg%25"},
      {"票", "%E7%A5%A8"},
      {".", "%2E"},
      {"..", "%2E%2E"},
      {"...", "..."},
      {"", ""},
  };
  for (const auto& [text, encoded] : cases) EXPECT_EQ(percent_encode(text), encoded) << text;
}

TEST(LoopbackAddresses, AreOnlyThisMachinesAddressesAndTheNameLocalhost) {
  struct Case {
    std::string_view text;
    bool address, host;
  } cases[] = {
      {"127.0.0.1", true, true},
      {"127.255.3.4", true, true},
      {"::1", true, true},
      {"[::1]", true, true},
      {"localhost", false, true},
      {"LocalHost", false, true},
      {"localhost.", false, false},
      {"api.localhost", false, false},
      {"127.0.0.1.nip.io", false, false},
      {"128.0.0.1", false, false},
      {"0.0.0.0", false, false},
      {"10.0.0.1", false, false},
      {"127.0.0", false, false},
      {"127.0.0.1.", false, false},
      {"127.0.0.256", false, false},
      {"127.0.0.01", false, false},
      {"0177.0.0.1", false, false},
      {"::", false, false},
      {"::ffff:127.0.0.1", false, false},
      {"[::1", false, false},
      {"", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_loopback_address(c.text), c.address) << c.text;
    EXPECT_EQ(is_loopback_host(c.text), c.host) << c.text;
  }
}

TEST(TrimTrailingSlashes, LeavesABaseReadyForAPath) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"https://api.example.com/", "https://api.example.com"},
      {"https://api.example.com/v1//", "https://api.example.com/v1"},
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
      {"https://a.example/v1/x", "https://a.example/v1/x"},
      {"///", ""},
      {"", ""},
  };
  for (const auto& [base, trimmed] : cases) EXPECT_EQ(trim_trailing_slashes(base), trimmed) << base;
}

}  // namespace
}  // namespace ks
