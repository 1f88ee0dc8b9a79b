/*
 * Turns a page's dialog request into a GTK dialog and hands the outcome to a callback. show checks
 * the kind, has read_request turn the JSON options into a DialogRequest, and then either takes a
 * scripted answer or opens a file chooser or question box. An opened dialog does not block: show
 * returns while it is up, and the reply waits on the heap until the response handler takes it over
 * and calls it. Bad requests and scripted answers are replied to before show returns.
 */
#include "host/dialogs.h"

#include <fstream>
#include <memory>

#include "host/host_options.h"

namespace ks::host {
namespace {

// The checked form of the page's options, shared by all kinds. An empty text stands for an option
// that was absent, null or empty.
struct DialogRequest {
  std::string title;
  std::string message;
  std::string message_kind;
  std::string ok_label;
  std::string cancel_label;
  std::string default_path;
  bool directory = false;
  bool multiple = false;
  Json filters = Json::array();
};

std::expected<std::string, std::string> text_option(const Json& options, const char* key) {
  if (!options.contains(key)) return std::string();
  const Json& value = options[key];
  if (value.is_null()) return std::string();
  if (!value.is_string()) return std::unexpected(std::string("invalid dialog option ") + key + ": expected a string");
  return value.get<std::string>();
}

std::expected<bool, std::string> bool_option(const Json& options, const char* key) {
  if (!options.contains(key) || options[key].is_null()) return false;
  if (!options[key].is_boolean()) return std::unexpected(std::string("invalid dialog option ") + key + ": expected a bool");
  return options[key].get<bool>();
}

// Checks the whole shape here, so that add_filters can read names and extensions without checks of
// its own. An empty extension list passes.
std::expected<Json, std::string> filters_option(const Json& options) {
  if (!options.contains("filters") || options["filters"].is_null()) return Json::array();
  const Json& filters = options["filters"];
  const auto invalid = std::unexpected(std::string("invalid dialog option filters"));
  if (!filters.is_array()) return invalid;
  for (const Json& filter : filters) {
    // The null default makes a missing member fail the same type test as one of the wrong type.
    if (!filter.is_object() || !filter.value("name", Json()).is_string() || !filter.value("extensions", Json()).is_array()) {
      return invalid;
    }
    for (const Json& extension : filter["extensions"]) {
      if (!extension.is_string()) return invalid;
    }
  }
  return filters;
}

std::expected<DialogRequest, std::string> read_request(const Json& options) {
  if (!options.is_object()) return std::unexpected(std::string("invalid dialog options: expected an object"));
  DialogRequest request;
  // Maps the page's keys to their fields. "kind" here picks the message icon and is separate from
  // the kind argument of show.
  std::pair<const char*, std::string*> texts[] = {
      {"title", &request.title},       {"message", &request.message},         {"kind", &request.message_kind},
      {"okLabel", &request.ok_label},  {"cancelLabel", &request.cancel_label}, {"defaultPath", &request.default_path}};
  for (auto [key, target] : texts) {
    auto value = text_option(options, key);
    if (!value) return std::unexpected(value.error());
    *target = std::move(*value);
  }
  auto directory = bool_option(options, "directory");
  auto multiple = bool_option(options, "multiple");
  // Options are checked whatever the dialog kind, so a question with malformed filters is refused
  // too. The first error found is the one reported, texts before the rest.
  auto filters = filters_option(options);
  if (!directory) return std::unexpected(directory.error());
  if (!multiple) return std::unexpected(multiple.error());
  if (!filters) return std::unexpected(filters.error());
  request.directory = *directory;
  request.multiple = *multiple;
  request.filters = std::move(*filters);
  return request;
}

// GTK's glob patterns are case-sensitive; "png" must also match "x.PNG".
std::string any_case_pattern(const std::string& extension) {
  // "mp4" becomes "*.[mM][pP]4": only ASCII letters get a bracket pair, and other bytes, such as
  // those of UTF-8 characters, pass through unchanged.
  std::string pattern = "*.";
  for (unsigned char c : extension) {
    if (g_ascii_isalpha(c)) {
      pattern += '[';
      pattern += static_cast<char>(g_ascii_tolower(c));
      pattern += static_cast<char>(g_ascii_toupper(c));
      pattern += ']';
    } else {
      pattern += static_cast<char>(c);
    }
  }
  return pattern;
}

void add_filters(GtkFileChooser* chooser, const Json& filters) {
  for (const Json& filter : filters) {
    GtkFileFilter* gtk_filter = gtk_file_filter_new();
    gtk_file_filter_set_name(gtk_filter, filter["name"].get<std::string>().c_str());
    for (const Json& extension : filter["extensions"]) {
      gtk_file_filter_add_pattern(gtk_filter, any_case_pattern(extension.get<std::string>()).c_str());
    }
    // The chooser takes over the new filter's floating reference, so nothing is released here.
    gtk_file_chooser_add_filter(chooser, gtk_filter);
  }
}

void apply_default_path(GtkFileChooser* chooser, GtkFileChooserAction action, const std::string& default_path) {
  if (default_path.empty()) return;
  const std::filesystem::path path(default_path);
  std::error_code error;
  // The error_code overload does not throw; a path that is missing or cannot be examined counts as
  // no directory and falls through to the next cases.
  if (std::filesystem::is_directory(path, error)) {
    gtk_file_chooser_set_current_folder(chooser, default_path.c_str());
  } else if (action == GTK_FILE_CHOOSER_ACTION_SAVE) {
    // "/home/u/out.txt" opens /home/u with "out.txt" typed in; a bare "out.txt" has no parent, so
    // only the name is set.
    if (path.has_parent_path()) gtk_file_chooser_set_current_folder(chooser, path.parent_path().c_str());
    gtk_file_chooser_set_current_name(chooser, path.filename().c_str());
  } else {
    gtk_file_chooser_set_filename(chooser, default_path.c_str());
  }
}

Json chosen_files(GtkFileChooser* chooser, bool multiple) {
  if (!multiple) {
    g_autofree char* file = gtk_file_chooser_get_filename(chooser);
    // An accepted dialog without a local file name gives null, the same answer as a cancelled one.
    return file == nullptr ? Json(nullptr) : Json(std::string(file));
  }
  Json answer = Json::array();
  // A list of g_free'd names, which g_autoslist cannot hold.
  const std::unique_ptr<GSList, decltype([](GSList* list) { g_slist_free_full(list, g_free); })> files(
      gtk_file_chooser_get_filenames(chooser));
  for (GSList* item = files.get(); item != nullptr; item = item->next) answer.push_back(static_cast<char*>(item->data));
  return answer;
}

void show_file_chooser(GtkWindow* parent, bool save, const DialogRequest& request, HostReply reply) {
  const GtkFileChooserAction action = save ? GTK_FILE_CHOOSER_ACTION_SAVE
                                      : request.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                          : GTK_FILE_CHOOSER_ACTION_OPEN;
  GtkFileChooserNative* dialog =
      gtk_file_chooser_native_new(request.title.c_str(), parent, action, save ? "_Save" : "_Open", "_Cancel");
  auto* chooser = GTK_FILE_CHOOSER(dialog);
  // GTK does not allow multiple selection in save mode, so the option is ignored there. The same
  // value later decides whether the answer is a list or a single path.
  const bool multiple = !save && request.multiple;
  gtk_file_chooser_set_select_multiple(chooser, multiple);
  if (save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  add_filters(chooser, request.filters);
  apply_default_path(chooser, action, request.default_path);

  // What the response handler needs after this function has returned. The handler is a plain C
  // callback and cannot capture, so this travels as its data pointer.
  struct Pending {
    HostReply reply;
    bool multiple;
  };
  auto* pending = new Pending{std::move(reply), multiple};
  g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkNativeDialog* native, gint response, gpointer data) {
                     // Takes ownership back from the signal data, so the reply is freed when the
                     // handler ends. The dialog is held just as long, because chosen_files still
                     // reads from it.
                     std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
                     g_autoptr(GtkNativeDialog) dialog = native;  // the reference taken at creation
                     pending->reply(response == GTK_RESPONSE_ACCEPT
                                        ? chosen_files(GTK_FILE_CHOOSER(dialog), pending->multiple)
                                        : Json(nullptr));
                   }),
                   pending);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

GtkMessageType message_type(const std::string& kind) {
  if (kind == "warning") return GTK_MESSAGE_WARNING;
  if (kind == "error") return GTK_MESSAGE_ERROR;
  // Other kinds, including an empty one, show as a question.
  return GTK_MESSAGE_QUESTION;
}

void show_question(GtkWindow* parent, const DialogRequest& request, HostReply reply) {
  // The message goes through "%s" so that a percent sign in it is shown as text and not read as a
  // format.
  GtkWidget* dialog = gtk_message_dialog_new(parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                             message_type(request.message_kind), GTK_BUTTONS_NONE, "%s",
                                             request.message.c_str());
  if (!request.title.empty()) gtk_window_set_title(GTK_WINDOW(dialog), request.title.c_str());
  gtk_dialog_add_button(GTK_DIALOG(dialog), request.cancel_label.empty() ? "_No" : request.cancel_label.c_str(),
                        GTK_RESPONSE_NO);
  gtk_dialog_add_button(GTK_DIALOG(dialog), request.ok_label.empty() ? "_Yes" : request.ok_label.c_str(),
                        GTK_RESPONSE_YES);
  auto* pending = new HostReply(std::move(reply));
  // Only the confirming button gives true; the other button and closing the dialog both give
  // false. The dialog is destroyed before the reply runs, so it is already gone when the caller
  // continues.
  g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* self, gint response, gpointer data) {
                     std::unique_ptr<HostReply> reply(static_cast<HostReply*>(data));
                     gtk_widget_destroy(GTK_WIDGET(self));
                     (*reply)(Json(response == GTK_RESPONSE_YES));
                   }),
                   pending);
  gtk_widget_show(dialog);
}

}  // namespace

void Dialogs::show(std::string_view kind, const Json& options, HostReply reply) {
  if (kind != "open" && kind != "save" && kind != "ask") {
    return reply(std::unexpected("unknown dialog kind " + std::string(kind)));
  }
  auto request = read_request(options);
  if (!request) return reply(std::unexpected(request.error()));
  if (kind == "ask" && request->message.empty()) return reply(std::unexpected(std::string("a question needs a message")));

  // Logged after the checks, with the options as the page sent them: a refused request leaves no
  // log line and uses up no scripted answer.
  if (test_log_) append_test_log_line(*test_log_, to_compact_json(Json{{"kind", kind}, {"options", options}}));
  // With an answers file set, no dialog opens.
  if (test_answers_) return reply(next_test_answer());
  if (kind == "ask") return show_question(parent_, *request, std::move(reply));
  show_file_chooser(parent_, kind == "save", *request, std::move(reply));
}

// Takes the first non-empty line of the file as the JSON answer and writes the later lines back,
// so each call uses up one. With the lines "/a" and true, the first call gives the path and leaves
// true for the second.
std::expected<Json, std::string> Dialogs::next_test_answer() {
  std::ifstream in(*test_answers_, std::ios::binary);
  std::string line;
  std::string rest;
  std::optional<std::string> answer;
  while (std::getline(in, line)) {
    if (!answer && !line.empty()) {
      answer = line;
    } else if (answer) {
      rest += line + '\n';
    }
  }
  // Closed before the same file is truncated and rewritten below.
  in.close();
  // No answer left: the test's person cancelled.
  if (!answer) return Json(nullptr);
  // The line is removed before it is parsed, so an invalid one gives one error and is not met
  // again by the next call.
  std::ofstream(*test_answers_, std::ios::binary | std::ios::trunc) << rest;
  auto value = parse_json(*answer);
  if (!value) return std::unexpected("test dialog answer is not JSON: " + value.error());
  return *value;
}

}  // namespace ks::host
