/*
 * Checks the built-in version and development server address, then copies the configuration into
 * an AppContext. A value that does not parse comes back as error text, and the first one ends the
 * assembly. Strings are copied, but the asset table is only viewed, so it must outlive the context
 * and any pointer find_asset returns.
 */
#include "app/app_context.h"

#include <algorithm>
#include <charconv>

#include "config/app_config.h"
#include "platform/environment.h"
#include "util/url.h"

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
  // from_chars stops at the first non-digit without an error, so the end must be compared as well:
  // "1x" would otherwise read as 1. "0" passes, "01" does not, and a number beyond 64 bits is
  // refused through error.
  if (text.empty() || leading_zero || error != std::errc() || end != text.data() + text.size()) {
    return std::unexpected("invalid semantic version \"" + std::string(whole) + "\"");
  }
  return value;
}

}  // namespace

const EmbeddedAsset* AppContext::find_asset(std::string_view path) const {
  const auto it = std::ranges::find(assets, path, &EmbeddedAsset::path);
  return it == assets.end() ? nullptr : &*it;
}

std::expected<SemanticVersion, std::string> parse_semantic_version(std::string_view text) {
  // The suffix is cut off first, or the dot in "1.0.0-rc.1" would count as starting a fourth part.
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
  if (auto version = parse_semantic_version(version_text); !version) return std::unexpected(version.error());
  if (!url_origin(config::kDevServerUrl)) {
    return std::unexpected("invalid development server address \"" + std::string(config::kDevServerUrl) + "\"");
  }

  const config::WindowConfig& window = config::kMainWindow;
  // The window values are given by position, so they must follow the field order of
  // WindowSettings; swapped integers would still compile.
  return AppContext{
      .identifier = std::string(config::kIdentifier),
      .product_name = std::string(config::kProductName),
      .dev_server_url = std::string(config::kDevServerUrl),
      .window = {std::string(window.label), std::string(window.start_page), std::string(window.title), window.width,
                 window.height, window.min_width, window.min_height},
      .assets = assets,
  };
}

bool opener_may_open_url(std::string_view url) { return url_matches_any(url, config::kOpenerUrlPatterns); }

}  // namespace ks
