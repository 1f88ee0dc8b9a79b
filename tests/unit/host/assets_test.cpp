/*
 * Checks how a URL asked for by the page becomes a status, a content type and a body taken from
 * files held in memory. A small table of compressed files goes into an app context, and each URL
 * of a second table is served from it against one fixed origin. The context is built once and only
 * read, so the rows do not depend on each other.
 */
#include <gtest/gtest.h>

#include "core/assets.h"

namespace ks::host {
namespace {

// "<!doctype html><title>Kestrin</title>", Brotli-compressed.
constexpr unsigned char kPage[] = {0x1f, 0x24, 0x00, 0xf8, 0x1d, 0xa9, 0x53, 0x9f, 0x3b, 0x5e, 0xbf,
                                   0x2c, 0x95, 0xcd, 0x09, 0xb7, 0xe6, 0x49, 0x93, 0xa3, 0x93, 0x85,
                                   0xf0, 0x22, 0x4c, 0x0a, 0x80, 0x81, 0x0a, 0x97, 0x6b, 0x9f, 0x00};
// The first six bytes of kPage: the stream breaks off early, so unpacking it has to end in an
// error and not in a shortened body.
constexpr unsigned char kDamaged[] = {0x1f, 0x24, 0x00, 0xf8, 0x1d, 0xa9};

// The logo reuses the page's bytes, since the test compares only the unpacked body and the type
// and reads nothing as an image.
const EmbeddedAsset kAssets[] = {
    {"/index.html", "text/html", kPage},
    {"/assets/logo.png", "image/png", kPage},
    {"/assets/broken.js", "text/javascript", kDamaged},
};

AppContext context() {
  AppContext context;
  // Has no leading slash although the asset is listed as "/index.html"; the rows with an empty
  // path or "/" pass only if both spellings meet.
  context.window.start_page = "index.html";
  context.assets = kAssets;
  return context;
}

TEST(Assets, RequestsOfTheOwnOriginAreServedFromMemoryAndAllOthersAreNotFound) {
  struct Case {
    std::string url;
    int status;
    std::string content_type;
    std::string body;
  };
  const std::string page = "<!doctype html><title>Kestrin</title>";
  const std::string failure = "text/plain; charset=utf-8";
  const Case cases[] = {
      {"https://ks-builder.invalid", 200, "text/html; charset=utf-8", page},
      {"https://ks-builder.invalid/", 200, "text/html; charset=utf-8", page},
      {"https://ks-builder.invalid?x", 200, "text/html; charset=utf-8", page},
      {"https://ks-builder.invalid/index.html", 200, "text/html; charset=utf-8", page},
      {"https://ks-builder.invalid/assets/logo.png?v=1#top", 200, "image/png", page},
      {"https://ks-builder.invalid/assets/missing.css", 404, failure, "not found"},
      {"https://ks-builder.invalid/assets/broken.js", 500, failure, "damaged embedded file"},
      // Other origins, however close to the own one, name no file.
      {"https://ks-builder.invalid.example.com/index.html", 404, failure, "not found"},
      {"https://ks-builder.invalid:8443/index.html", 404, failure, "not found"},
      {"http://ks-builder.invalid/index.html", 404, failure, "not found"},
      {"ks://app/index.html", 404, failure, "not found"},
  };
  const AppContext app = context();
  for (const auto& c : cases) {
    const ServedFile file = serve_url(app, c.url, "https://ks-builder.invalid");
    EXPECT_EQ(file.status, c.status) << c.url;
    EXPECT_EQ(file.content_type, c.content_type) << c.url;
    EXPECT_EQ(file.body, c.body) << c.url;
  }
}

}  // namespace
}  // namespace ks::host
