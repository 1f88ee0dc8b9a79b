#pragma once
// Hands URLs, files and folders to the desktop: open a URL or a path with its
// system handler, or show a file in the file manager.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/host_reply.h"

namespace ks::host {

class Opener {
 public:
  explicit Opener(std::optional<std::filesystem::path> test_log) : test_log_(std::move(test_log)) {}

  // action "openUrl" (only the URLs the configuration allows), "openPath" (an
  // existing folder only) or "revealItemInDir" (shows a file in the file
  // manager); `target` is the URL or the absolute path. Replies null, or the
  // reason for refusing. Runs on the main thread.
  void run(std::string_view action, const Json& target, HostReply reply);

 private:
  std::optional<std::filesystem::path> test_log_;
};

// The host's refusal of a URL, or a path, the opener may not open.
std::string url_not_allowed_text(std::string_view url);
std::string path_not_allowed_text(std::string_view path);

}  // namespace ks::host
