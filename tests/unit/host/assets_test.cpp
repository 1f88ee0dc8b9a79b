#include <gtest/gtest.h>

#include "core/assets.h"

namespace ks::host {
namespace {

// "<!doctype html><title>Kestrin</title>", Brotli-compressed.
constexpr unsigned char kPage[] = {0x1f, 0x24, 0x00, 0xf8, 0x1d, 0xa9, 0x53, 0x9f, 0x3b, 0x5e, 0xbf, 0x2c, 0x95,
                                   0xcd, 0x09, 0xb7, 0xe6, 0x49, 0x93, 0xa3, 0x93, 0x85, 0xf0, 0x22, 0x4c, 0x0a,
                                   0x80, 0x81, 0x0a, 0x97, 0x6b, 0x9f, 0x00};
constexpr unsigned char kDamaged[] = {0x1f, 0x24, 0x00, 0xf8, 0x1d, 0xa9};

const EmbeddedAsset kAssets[] = {
    {"/index.html", "text/html", kPage},
    {"/assets/logo.png", "image/png", kPage},
    {"/assets/broken.js", "text/javascript", kDamaged},
};

AppContext context() {
  AppContext context;
  context.window.start_page = "index.html";
  context.assets = kAssets;
  return context;
}

TEST(Assets, FilesAreServedFromMemoryWithTheirContentType) {
  struct Case {
    std::string path;
    int status;
    std::string content_type;
    std::string body;
  };
  const Case cases[] = {
      {"/", 200, "text/html; charset=utf-8", "<!doctype html><title>Kestrin</title>"},
      {"/index.html", 200, "text/html; charset=utf-8", "<!doctype html><title>Kestrin</title>"},
      {"/assets/logo.png", 200, "image/png", "<!doctype html><title>Kestrin</title>"},
      {"/assets/missing.css", 404, "", "not found"},
      {"/assets/broken.js", 500, "", "damaged embedded file"},
  };
  const AppContext app = context();
  for (const auto& c : cases) {
    const ServedFile file = serve_asset(app, c.path);
    EXPECT_EQ(file.status, c.status) << c.path;
    EXPECT_EQ(file.content_type, c.content_type) << c.path;
    EXPECT_EQ(file.body, c.body) << c.path;
  }
}

TEST(Assets, OnlyUrlsOfTheOwnOriginNameAPath) {
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"https://ks-builder.invalid/index.html", "/index.html"},
      {"https://ks-builder.invalid", "/"},
      {"https://ks-builder.invalid/assets/a.js?v=1#top", "/assets/a.js"},
      {"https://ks-builder.invalid?x", "/"},
      {"https://ks-builder.invalid.example.com/index.html", std::nullopt},
      {"https://ks-builder.invalid:8443/index.html", std::nullopt},
      {"http://ks-builder.invalid/index.html", std::nullopt},
  };
  for (const auto& [url, path] : cases) EXPECT_EQ(own_url_path(url, "https://ks-builder.invalid"), path) << url;
}

}  // namespace
}  // namespace ks::host
