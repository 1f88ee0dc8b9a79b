#pragma once
// The GTK dialogs behind the host's dialog service: the native file chooser
// (open, folder, save) and a Yes/No message dialog, modal to the window.
// Main thread.
#include <gtk/gtk.h>

#include "core/dialogs.h"

namespace ks::host {

void show_native_dialog(GtkWindow* parent, const DialogRequest& request, HostReply reply);

}  // namespace ks::host
