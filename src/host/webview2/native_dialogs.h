#pragma once
// The Windows dialogs behind the host's dialog service: the common item
// dialogs (IFileOpenDialog, folders with FOS_PICKFOLDERS; IFileSaveDialog)
// and a Yes/No task dialog, each modal to the window. Window's thread, with
// COM started on it; the reply comes before show_native_dialog returns.
#include <windows.h>

#include "core/dialogs.h"

namespace ks::host {

void show_native_dialog(HWND parent, const DialogRequest& request, HostReply reply);

}  // namespace ks::host
