#pragma once
// The application context the window host is started with: the checked
// configuration (config/app_config.h) and the table of embedded interface
// files.
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace ks {

// One file of the interface, stored Brotli-compressed in the executable and
// served at its URL path.
struct EmbeddedAsset {
  std::string_view path;  // "/index.html", "/assets/index-….js"
  std::string_view mime_type;
  std::span<const unsigned char> brotli_data;
};

struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
};

struct WindowSettings {
  std::string label;
  std::string start_page;
  std::string title;
  int width = 0;
  int height = 0;
  int min_width = 0;
  int min_height = 0;
};

struct AppContext {
  std::string identifier;
  std::string product_name;
  std::string dev_server_url;
  WindowSettings window;
  std::span<const EmbeddedAsset> assets;

  // The embedded file served at this URL path, or nothing.
  const EmbeddedAsset* find_asset(std::string_view path) const;
};

// Checks the built-in configuration (the version must be a semantic version,
// the development server address a URL) and assembles the context. Fails with
// the reason when a value does not parse.
std::expected<AppContext, std::string> build_app_context(std::span<const EmbeddedAsset> assets);

// "1.0.0" → {1, 0, 0}; pre-release and build suffixes are accepted and ignored.
std::expected<SemanticVersion, std::string> parse_semantic_version(std::string_view text);

// Whether the opener may hand this URL to the system: only the schemes the
// configuration grants (http, https, mailto, tel); file:, ftp: and every other
// scheme are refused, and so is a URL holding control characters. The
// configured patterns applied with url_matches_any (util/url.h).
bool opener_may_open_url(std::string_view url);

}  // namespace ks
