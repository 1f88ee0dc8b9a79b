#pragma once
// The application's fixed configuration: identity, package information, the
// one window and what the page in it may open. Built into the executable;
// build_app_context checks and assembles it at start-up.
#include <array>
#include <string_view>

namespace ks::config {

inline constexpr std::string_view kIdentifier = "com.kestrinnet.builder";
inline constexpr std::string_view kProductName = "Kestrin网";
inline constexpr std::string_view kVersion = "1.0.0";
inline constexpr std::string_view kAuthors = "Kestrin网络";
inline constexpr std::string_view kDescription = "Kestrin网 - Flutter 一键打包工具";
inline constexpr std::string_view kPackageName = "ks-builder";

// Where a development run loads the interface from (the interface's own
// development server); release runs serve the embedded build of ui/dist.
inline constexpr std::string_view kDevServerUrl = "http://localhost:1420/";

struct WindowConfig {
  std::string_view label;
  std::string_view start_page;
  std::string_view title;
  int width;
  int height;
  int min_width;
  int min_height;
};

inline constexpr WindowConfig kMainWindow = {
    .label = "main",
    .start_page = "index.html",
    .title = "Kestrin网 · Flutter 一键打包",
    .width = 1180,
    .height = 780,
    .min_width = 980,
    .min_height = 640,
};

// URL patterns the opener may open with the system handler ("*" matches any
// rest of the text). Any other URL, file: and ftp: included, is refused.
inline constexpr std::array<std::string_view, 4> kOpenerUrlPatterns = {"mailto:*", "tel:*", "http://*", "https://*"};

}  // namespace ks::config
