/*
 * Opens URLs and paths with the desktop's default application through GIO, and shows a file in the
 * file manager over D-Bus. Paths first become file URIs, and when the file manager cannot be asked
 * or does not answer, the file's parent folder is opened instead.
 */
#include "platform/opener.h"

#include <gio/gio.h>

#include <memory>

namespace ks::platform {
namespace {

using Outcome = std::expected<void, std::string>;

// The message of a failed GLib call.
std::unexpected<std::string> failure(const GError* error) { return std::unexpected(std::string(error->message)); }

// GLib accepts only an absolute path here; a relative one comes back as an error message.
std::expected<std::string, std::string> file_uri(const std::filesystem::path& path) {
  g_autoptr(GError) error = nullptr;
  g_autofree char* uri = g_filename_to_uri(path.c_str(), nullptr, &error);
  if (uri == nullptr) return failure(error);
  return std::string(uri);
}

}  // namespace

Outcome open_url(std::string_view url) {
  const std::string text(url);
  g_autoptr(GError) error = nullptr;
  if (!g_app_info_launch_default_for_uri(text.c_str(), nullptr, &error)) return failure(error);
  return {};
}

Outcome open_path(const std::filesystem::path& path) {
  auto uri = file_uri(path);
  if (!uri) return std::unexpected(uri.error());
  return open_url(*uri);
}

// Calls `done` once on every path: before returning when the URI or the session bus fails, else
// from the D-Bus callback, which needs a running GLib main loop.
void reveal_in_folder(const std::filesystem::path& file, OpenerDone done) {
  auto uri = file_uri(file);
  if (!uri) return done(std::unexpected(uri.error()));
  g_autoptr(GDBusConnection) bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus == nullptr) return done(open_path(file.parent_path()));
  // The "^as" format copies the strings into the message, so this array need not outlive the call.
  const char* uris[] = {uri->c_str(), nullptr};
  struct Pending {
    OpenerDone done;
    std::filesystem::path folder;
  };
  // Lives on the heap because the answer arrives after this function has returned; the callback
  // takes ownership back and frees it.
  auto* pending = new Pending{std::move(done), file.parent_path()};
  g_dbus_connection_call(
      bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1", "ShowItems",
      g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
        g_autoptr(GVariant) answer = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
        // A null answer covers both an error reply and the 5000 ms time-out.
        pending->done(answer != nullptr ? Outcome() : open_path(pending->folder));
      },
      pending);
}

}  // namespace ks::platform
