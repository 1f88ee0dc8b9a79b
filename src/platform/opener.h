#pragma once
// Hands URLs, files and folders to the desktop: open one with its system
// handler, or show a file selected in the file manager. Windows: ShellExecuteExW
// and SHOpenFolderAndSelectItems; Linux: GIO and the file manager's
// FileManager1 interface on the session bus. Callers decide what may be
// opened; these only do it. Messages are the system's own texts.
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace ks::platform {

std::expected<void, std::string> open_url(std::string_view url);
std::expected<void, std::string> open_path(const std::filesystem::path& path);

// Shows the file selected in its folder; where no file manager can, opens the
// folder. Calls `done` once: at once on Windows, from the GLib main loop once
// the file manager has answered on Linux (the caller's main thread).
using OpenerDone = std::function<void(std::expected<void, std::string>)>;
void reveal_in_folder(const std::filesystem::path& file, OpenerDone done);

}  // namespace ks::platform
