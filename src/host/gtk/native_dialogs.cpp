/*
 * Turns a dialog request into a modal GTK dialog and hands the user's choice to the caller's
 * reply. Showing a dialog doesn't wait for it: the call returns at once, and the reply lives on
 * the heap until the dialog's "response" handler takes it back, calls it and frees it. File
 * dialogs are set up in full (filters, starting place) before they are shown, and they answer with
 * a path, an array of paths, or null when nothing was accepted. Questions answer with a boolean.
 */
#include "native_dialogs.h"

#include <memory>

namespace ks::host {
namespace {

// GTK's glob patterns are case-sensitive; "*.png" must also match "x.PNG".
std::string any_case_pattern(const std::string& pattern) {
  // Each ASCII letter becomes a two-letter set, so "*.png" turns into "*.[pP][nN][gG]". Other
  // bytes are copied as they are, which keeps wildcards working and UTF-8 sequences whole.
  std::string any_case;
  for (unsigned char c : pattern) {
    if (g_ascii_isalpha(c)) {
      any_case += '[';
      any_case += static_cast<char>(g_ascii_tolower(c));
      any_case += static_cast<char>(g_ascii_toupper(c));
      any_case += ']';
    } else {
      any_case += static_cast<char>(c);
    }
  }
  return any_case;
}

void add_filters(GtkFileChooser* chooser, const std::vector<FileFilter>& filters) {
  for (const FileFilter& filter : filters) {
    // The new filter has a floating reference that the chooser takes over when it is added, so
    // nothing is released here.
    GtkFileFilter* gtk_filter = gtk_file_filter_new();
    gtk_file_filter_set_name(gtk_filter, filter.label.c_str());
    for (const std::string& pattern : filter.patterns) {
      gtk_file_filter_add_pattern(gtk_filter, any_case_pattern(pattern).c_str());
    }
    gtk_file_chooser_add_filter(chooser, gtk_filter);
  }
}

void apply_default_path(GtkFileChooser* chooser, GtkFileChooserAction action, const std::string& default_path) {
  const DefaultPath start = split_default_path(default_path);
  // Without a name there is only a folder to start in; when both parts are empty, GTK picks the
  // place itself.
  if (start.name.empty()) {
    if (!start.folder.empty()) gtk_file_chooser_set_current_folder(chooser, start.folder.c_str());
  } else if (action == GTK_FILE_CHOOSER_ACTION_SAVE) {
    if (!start.folder.empty()) gtk_file_chooser_set_current_folder(chooser, start.folder.c_str());
    // A save may propose a name that doesn't exist yet, so it is given as text for the name field,
    // apart from the folder.
    gtk_file_chooser_set_current_name(chooser, start.name.c_str());
  } else {
    // The file is selected in its folder.
    gtk_file_chooser_set_filename(chooser, (start.folder / start.name).c_str());
  }
}

// The shape of the answer follows the request, not the number of files: one chosen file with
// `multiple` set still gives an array of one.
Json chosen_files(GtkFileChooser* chooser, bool multiple) {
  if (!multiple) {
    g_autofree char* file = gtk_file_chooser_get_filename(chooser);
    return file == nullptr ? Json(nullptr) : Json(std::string(file));
  }
  Json answer = Json::array();
  // A list of g_free'd names, which g_autoslist cannot hold.
  const std::unique_ptr<GSList, decltype([](GSList* list) { g_slist_free_full(list, g_free); })> files(
      gtk_file_chooser_get_filenames(chooser));
  // Each name is copied into the JSON array, so the list can free its own strings on return.
  for (GSList* item = files.get(); item != nullptr; item = item->next) answer.push_back(static_cast<char*>(item->data));
  return answer;
}

void show_file_chooser(GtkWindow* parent, const DialogRequest& request, HostReply reply) {
  const bool save = request.kind == DialogKind::save;
  // Save wins over `directory`, which only matters when opening.
  const GtkFileChooserAction action = save                ? GTK_FILE_CHOOSER_ACTION_SAVE
                                      : request.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                          : GTK_FILE_CHOOSER_ACTION_OPEN;
  GtkFileChooserNative* dialog =
      gtk_file_chooser_native_new(request.title.c_str(), parent, action, save ? "_Save" : "_Open", "_Cancel");
  auto* chooser = GTK_FILE_CHOOSER(dialog);
  // GTK doesn't allow multiple selection in save mode, so the flag is dropped there; the same
  // value later decides the shape of the answer.
  const bool multiple = !save && request.multiple;
  gtk_file_chooser_set_select_multiple(chooser, multiple);
  if (save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  add_filters(chooser, request.filters);
  apply_default_path(chooser, action, request.default_path);

  struct Pending {
    HostReply reply;
    bool multiple;
  };
  // A C signal carries a single pointer, so the reply and the flag travel together in one
  // allocation that the response handler owns from its first line.
  auto* pending = new Pending{std::move(reply), multiple};
  g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkNativeDialog* native, gint response, gpointer data) {
                     std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
                     g_autoptr(GtkNativeDialog) dialog = native;  // the reference taken at creation
                     // The chooser must be read while `dialog` still holds its reference, which
                     // goes at the end of this handler. Cancelling or closing answers null, not an
                     // error.
                     pending->reply(response == GTK_RESPONSE_ACCEPT
                                        ? chosen_files(GTK_FILE_CHOOSER(dialog), pending->multiple)
                                        : Json(nullptr));
                   }),
                   pending);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

GtkMessageType message_type(MessageKind kind) {
  switch (kind) {
    case MessageKind::info: return GTK_MESSAGE_INFO;
    case MessageKind::warning: return GTK_MESSAGE_WARNING;
    case MessageKind::error: return GTK_MESSAGE_ERROR;
    case MessageKind::question: break;
  }
  return GTK_MESSAGE_QUESTION;
}

// Unlike the file chooser this is a plain widget, which its handler must destroy.
void show_question(GtkWindow* parent, const DialogRequest& request, HostReply reply) {
  // The message goes through "%s" so that a percent sign in it is shown as text and not read as a
  // format.
  GtkWidget* dialog =
      gtk_message_dialog_new(parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                             message_type(request.message_kind), GTK_BUTTONS_NONE, "%s", request.message.c_str());
  if (!request.title.empty()) gtk_window_set_title(GTK_WINDOW(dialog), request.title.c_str());
  gtk_dialog_add_button(GTK_DIALOG(dialog), request.cancel_label.c_str(), GTK_RESPONSE_NO);
  gtk_dialog_add_button(GTK_DIALOG(dialog), request.ok_label.c_str(), GTK_RESPONSE_YES);
  auto* pending = new HostReply(std::move(reply));
  g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* self, gint response, gpointer data) {
                     std::unique_ptr<HostReply> reply(static_cast<HostReply*>(data));
                     // The dialog is gone before the reply runs, so whatever the reply starts
                     // doesn't find it still open. Only the confirming button gives true; closing
                     // the window by other means counts as false.
                     gtk_widget_destroy(GTK_WIDGET(self));
                     (*reply)(Json(response == GTK_RESPONSE_YES));
                   }),
                   pending);
  gtk_widget_show(dialog);
}

}  // namespace

// The request is read only during this call; the handlers keep just the reply and the `multiple`
// flag.
void show_native_dialog(GtkWindow* parent, const DialogRequest& request, HostReply reply) {
  if (request.kind == DialogKind::ask) return show_question(parent, request, std::move(reply));
  show_file_chooser(parent, request, std::move(reply));
}

}  // namespace ks::host
