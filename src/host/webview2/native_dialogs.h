#pragma once
// The Windows dialogs behind the host's dialog service: the common item
// dialogs (IFileOpenDialog, folders with FOS_PICKFOLDERS; IFileSaveDialog)
// and a Yes/No task dialog, each modal to the window. Window's thread, with
// COM started on it; the reply comes before show_native_dialog returns.
#include <windows.h>

#include <string>

#include "core/dialogs.h"

namespace ks::host {

void show_native_dialog(HWND parent, const DialogRequest& request, HostReply reply);

// The question about a page that stopped responding, modal to `parent`:
// "重新加载" (true) or "等待" (false: the default button, also Esc and
// closing the question).
bool ask_to_reload_busy_page(HWND parent, const std::string& title, const std::string& question);

}  // namespace ks::host
