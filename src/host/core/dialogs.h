#pragma once
// The dialogs the page may open (file and folder choosers, the save-file
// chooser, the Yes/No question), apart from the toolkit that draws them: the
// request read and checked, the test runs' scripted answers and log, then the
// window's own native dialog. Runs on the window's thread.
// Error texts (the reply's): "unknown dialog kind K", "invalid dialog option
// NAME: expected a string|bool", "invalid dialog option filters", "invalid
// dialog options: expected an object", "a question needs a message", "test
// dialog answer is not JSON: …".
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/host_reply.h"

namespace ks::host {

enum class DialogKind { open, save, ask };

// One entry of a file chooser's type list: its label and its patterns, one
// "*.EXT" an extension of the request (matched without regard to case).
struct FileFilter {
  std::string label;
  std::vector<std::string> patterns;

  bool operator==(const FileFilter&) const = default;
};

// A question's look (its icon): the request's kind "info", "warning" or
// "error"; any other, or none, asks a question.
enum class MessageKind { question, info, warning, error };

// kind "open": {title?, directory?, multiple?, filters?: [{name, extensions}], defaultPath?}
// kind "save": {title?, filters?, defaultPath?}
// kind "ask":  {title?, message, kind?, okLabel?, cancelLabel?}
struct DialogRequest {
  DialogKind kind = DialogKind::open;
  std::string title;
  std::string message;
  MessageKind message_kind = MessageKind::question;
  std::string ok_label;      // "是" unless the request names the Yes button
  std::string cancel_label;  // "否" unless the request names the No button
  std::string default_path;
  bool directory = false;
  bool multiple = false;
  std::vector<FileFilter> filters;
};

std::expected<DialogRequest, std::string> read_dialog_request(std::string_view kind, const Json& options);

// Where a file chooser starts for a request's default path: an existing
// folder is the folder itself; any other path is a file name in its folder
// (no folder for a name alone, no name for a path ending in a separator).
// The separators are the system's: "/", and on Windows the backslash too.
struct DefaultPath {
  std::filesystem::path folder;
  std::filesystem::path name;
};
DefaultPath split_default_path(std::string_view default_path);

// Shows the request modal to the window; `reply` gets a path, a list of paths
// (open with multiple), null when cancelled, or a bool for a question.
using NativeDialog = std::function<void(const DialogRequest& request, HostReply reply)>;

class Dialogs {
 public:
  Dialogs(std::optional<std::filesystem::path> test_answers, std::optional<std::filesystem::path> test_log,
          NativeDialog native)
      : test_answers_(std::move(test_answers)), test_log_(std::move(test_log)), native_(std::move(native)) {}

  // `reply` is called once, when the user answers (at once for a bad request).
  void show(std::string_view kind, const Json& options, HostReply reply);

 private:
  std::expected<Json, std::string> next_test_answer();

  std::optional<std::filesystem::path> test_answers_;
  std::optional<std::filesystem::path> test_log_;
  NativeDialog native_;
};

}  // namespace ks::host
