#include "core/opener.h"

#include "app/app_context.h"
#include "core/host_options.h"
#include "platform/opener.h"
#include "util/path_text.h"

namespace ks::host {
namespace {

using Outcome = std::expected<Json, std::string>;

Outcome answer(const std::expected<void, std::string>& done) {
  if (!done) return std::unexpected(done.error());
  return Json(nullptr);
}

// The pages open folders (an output folder) with their system handler and
// show files in the file manager; a file is never run or opened from here.
// Both take an absolute path without NUL, and "openPath" an existing folder.
std::optional<std::string> path_refusal(std::string_view action, const std::string& text) {
  const auto path = path_from_text(text);
  if (!path || !path->is_absolute()) return "not an absolute path: " + text;
  std::error_code error;
  if (action == "openPath" && !std::filesystem::is_directory(*path, error)) return path_not_allowed_text(text);
  return std::nullopt;
}

}  // namespace

std::string url_not_allowed_text(std::string_view url) { return "Not allowed to open url " + std::string(url); }

std::string path_not_allowed_text(std::string_view path) { return "Not allowed to open path " + std::string(path); }

void Opener::run(std::string_view action, const Json& target, HostReply reply) {
  if (action != "openUrl" && action != "openPath" && action != "revealItemInDir") {
    return reply(std::unexpected("unknown opener action " + std::string(action)));
  }
  if (!target.is_string()) return reply(std::unexpected("invalid opener target: expected a string"));
  const std::string text = target.get<std::string>();
  if (action == "openUrl" && !opener_may_open_url(text)) return reply(std::unexpected(url_not_allowed_text(text)));
  if (action != "openUrl") {
    if (auto refused = path_refusal(action, text)) return reply(std::unexpected(std::move(*refused)));
  }

  if (test_log_) {
    append_test_log_line(*test_log_, to_compact_json(Json{{"action", action}, {"target", text}}));
    return reply(Json(nullptr));
  }
  if (action == "openUrl") return reply(answer(platform::open_url(text)));
  const auto path = path_from_text(text);  // path_refusal accepted it
  if (action == "openPath") return reply(answer(platform::open_path(*path)));
  platform::reveal_in_folder(*path, [reply = std::move(reply)](auto done) { reply(answer(done)); });
}

}  // namespace ks::host
