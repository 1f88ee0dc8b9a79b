/*
 * Carries out the page's requests to open a link, open a folder or show a file in the file
 * manager. Each request is checked first for a known action, a string target and a permitted URL
 * or path, and a refusal is answered as an error before anything is launched. With a test log set,
 * an accepted request is written there instead of being carried out. Opening answers before `run`
 * returns, while revealing may answer later, from a D-Bus callback.
 */
#include "host/opener.h"

#include <gio/gio.h>

#include <memory>

#include "app/app_context.h"
#include "host/host_options.h"
#include "util/path_text.h"

namespace ks::host {
namespace {

using Outcome = std::expected<Json, std::string>;

// The message of a failed GLib call.
std::unexpected<std::string> failure(const GError* error) { return std::unexpected(std::string(error->message)); }

// Success carries no value, so it answers null; the error's text is copied before the error itself
// is freed.
Outcome launch_uri(const std::string& uri) {
  g_autoptr(GError) error = nullptr;
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) return failure(error);
  return Json(nullptr);
}

// Escapes what a URI can't hold, so a name like "a b" ends up as "a%20b". GLib requires an
// absolute path here, which `path_refusal` has made sure of.
std::expected<std::string, std::string> file_uri(const std::string& path) {
  g_autoptr(GError) error = nullptr;
  g_autofree char* uri = g_filename_to_uri(path.c_str(), nullptr, &error);
  if (uri == nullptr) return failure(error);
  return std::string(uri);
}

Outcome open_path(const std::string& path) {
  auto uri = file_uri(path);
  if (!uri) return std::unexpected(uri.error());
  return launch_uri(*uri);
}

// Asks the file manager to show the file selected (FileManager1 on the session
// bus); without one, opens the folder that holds it.
void reveal_item(const std::string& path, HostReply reply) {
  auto uri = file_uri(path);
  if (!uri) return reply(std::unexpected(uri.error()));
  // For "/out/a.png" this is "/out", the folder to open if the file manager can't be asked.
  const std::string folder = std::filesystem::path(path).parent_path().string();
  g_autoptr(GDBusConnection) bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus == nullptr) return reply(open_path(folder));
  const char* uris[] = {uri->c_str(), nullptr};
  struct Pending {
    HostReply reply;
    std::string folder;
  };
  // The callback runs after this function has returned, so it gets its own copy of the folder
  // along with the reply, and frees both.
  auto* pending = new Pending{std::move(reply), folder};
  // The call is asynchronous, so a slow file manager doesn't block the window; after 5000 ms it
  // counts as failed. The URIs are copied into the message, so the local array may go.
  g_dbus_connection_call(
      bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
      "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
        g_autoptr(GVariant) answer = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
        // Any failure, be it no such service, an error or the timeout, falls back to opening the
        // folder, and that outcome becomes the answer.
        pending->reply(answer != nullptr ? Outcome(Json(nullptr)) : open_path(pending->folder));
      },
      pending);
}

// The pages open folders (an output folder) with their system handler and
// show files in the file manager; a file is never run or opened from here.
// Both take an absolute path without NUL, and "openPath" an existing folder.
std::optional<std::string> path_refusal(std::string_view action, const std::string& text) {
  const auto path = path_from_text(text);
  if (!path || !path->is_absolute()) return "not an absolute path: " + text;
  std::error_code error;
  // With the error code passed in, a missing or unreadable path gives false instead of throwing,
  // and so is refused.
  if (action == "openPath" && !std::filesystem::is_directory(*path, error)) return path_not_allowed_text(text);
  return std::nullopt;
}

}  // namespace

std::string url_not_allowed_text(std::string_view url) { return "Not allowed to open url " + std::string(url); }

std::string path_not_allowed_text(std::string_view path) { return "Not allowed to open path " + std::string(path); }

void Opener::run(std::string_view action, const Json& target, HostReply reply) {
  // Unknown actions end here, which lets the code below treat whatever isn't "openUrl" as a path
  // action.
  if (action != "openUrl" && action != "openPath" && action != "revealItemInDir") {
    return reply(std::unexpected("unknown opener action " + std::string(action)));
  }
  if (!target.is_string()) return reply(std::unexpected("invalid opener target: expected a string"));
  const std::string text = target.get<std::string>();
  if (action == "openUrl" && !opener_may_open_url(text)) return reply(std::unexpected(url_not_allowed_text(text)));
  if (action != "openUrl") {
    if (auto refused = path_refusal(action, text)) return reply(std::unexpected(std::move(*refused)));
  }

  // Placed after the checks, so refusals are the same with and without the log.
  if (test_log_) {
    append_test_log_line(*test_log_, to_compact_json(Json{{"action", action}, {"target", text}}));
    return reply(Json(nullptr));
  }
  if (action == "openUrl") return reply(launch_uri(text));
  if (action == "openPath") return reply(open_path(text));
  // Only "revealItemInDir" is left; the reply is moved because it may have to outlive this call.
  reveal_item(text, std::move(reply));
}

}  // namespace ks::host
