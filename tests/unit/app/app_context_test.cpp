/*
 * Checks the data the program starts from: version text is parsed into three numbers, URLs are
 * judged before they may be opened, and the application context is built from configuration
 * constants plus a list of embedded assets. The first two tests run a table of inputs through one
 * function each. The context tests call build_app_context directly, once to compare its contents
 * and once with an environment variable set that makes it fail, so that variable has to be gone
 * before another test in the process builds a context.
 */
#include "app/app_context.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "config/app_config.h"
#include "platform/environment.h"

namespace ks {
namespace {

TEST(SemanticVersion, ReadsThreeNumbersAndRefusesAnythingElse) {
  struct Case {
    std::string_view text;
    bool valid;
    SemanticVersion version;
  };
  // A pre-release or build suffix is accepted but adds nothing to the numbers:
  // "10.20.30-beta.1+build7" gives 10, 20 and 30. A leading zero, a sign, an empty part or a
  // fourth number refuses the whole text.
  const Case cases[] = {
      {"1.0.0", true, {1, 0, 0}},
      {"10.20.30-beta.1+build7", true, {10, 20, 30}},
      {"", false, {}},
      {"1.0", false, {}},
      {"1.0.0.0", false, {}},
      {"01.0.0", false, {}},
      {"1.x.0", false, {}},
      {"1..0", false, {}},
      {"-1.0.0", false, {}},
  };
  for (const Case& c : cases) {
    const auto version = parse_semantic_version(c.text);
    // Stops the test on a mismatch, because the lines below dereference the result and must not do
    // so when it is empty.
    ASSERT_EQ(version.has_value(), c.valid) << c.text;
    if (c.valid) {
      EXPECT_EQ(version->major, c.version.major) << c.text;
      EXPECT_EQ(version->minor, c.version.minor) << c.text;
      EXPECT_EQ(version->patch, c.version.patch) << c.text;
    }
  }
}

TEST(OpenerPermission, AllowsOnlyWebMailAndPhoneUrls) {
  const std::pair<std::string_view, bool> cases[] = {
      {"https://example.com/login?ticket=abc", true},
      {"http://localhost:1420/", true},
      {"HTTP://Example.com/", true},
      {"mailto:team@example.com", true},
      {"tel:+86-10-1234", true},
      {"file:///etc/passwd", false},
      {"FILE:///etc/passwd", false},
      {"ftp://example.com/a", false},
      {"javascript:alert(1)", false},
      {"https:example.com", false},
      {"httpsx://example.com", false},
      {"//example.com", false},
      {"", false},
      {"https://example.com/\nsecond line", false},
      {"https://example.com/\x7f", false},
  };
  for (const auto& [url, allowed] : cases) EXPECT_EQ(opener_may_open_url(url), allowed) << url;
}

TEST(AppContext, HoldsTheConfiguredWindowAndFindsAssetsByPath) {
  static const unsigned char bytes[] = {1, 2, 3};
  const std::array assets = {EmbeddedAsset{"/index.html", "text/html", bytes},
                             EmbeddedAsset{"/assets/app.js", "text/javascript", bytes}};
  const auto context = build_app_context(assets);
  ASSERT_TRUE(context.has_value()) << context.error();
  EXPECT_EQ(context->identifier, config::kIdentifier);
  EXPECT_EQ(context->product_name, config::kProductName);
  EXPECT_EQ(context->dev_server_url, config::kDevServerUrl);
  const config::WindowConfig& configured = config::kMainWindow;
  EXPECT_EQ(context->window.label, configured.label);
  EXPECT_EQ(context->window.start_page, configured.start_page);
  EXPECT_EQ(context->window.title, configured.title);
  EXPECT_EQ(std::tuple(context->window.width, context->window.height), std::tuple(configured.width, configured.height));
  EXPECT_EQ(std::tuple(context->window.min_width, context->window.min_height),
            std::tuple(configured.min_width, configured.min_height));
  ASSERT_NE(context->find_asset("/assets/app.js"), nullptr);
  EXPECT_EQ(context->find_asset("/assets/app.js")->mime_type, "text/javascript");
  // Lookup takes the exact path: another letter case finds nothing, and neither does a folder that
  // holds assets.
  EXPECT_EQ(context->find_asset("/assets/App.js"), nullptr);
  EXPECT_EQ(context->find_asset("/assets"), nullptr);
}

TEST(AppContext, FailsWhenTheVersionDoesNotParse) {
  platform::env_set("KS_TEST_BREAK_APP_CONTEXT", "1");
  const auto context = build_app_context({});
  // Cleared before the assertions, since a failing ASSERT leaves the test at once and would keep
  // the variable set for later tests.
  platform::env_unset("KS_TEST_BREAK_APP_CONTEXT");
  ASSERT_FALSE(context.has_value());
  EXPECT_EQ(context.error(), "invalid semantic version \"\"");
}

}  // namespace
}  // namespace ks
