#pragma once
// The native dialogs the page may open: file and folder choosers, the
// save-file chooser and the Yes/No question.
#include <gtk/gtk.h>

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "util/json.h"

namespace ks::host {

// The dialog's answer (a path, a list of paths, null when cancelled, or a
// bool for a question), or the host's message for a bad request.
using HostReply = std::function<void(std::expected<Json, std::string>)>;

class Dialogs {
 public:
  Dialogs(std::optional<std::filesystem::path> test_answers, std::optional<std::filesystem::path> test_log)
      : test_answers_(std::move(test_answers)), test_log_(std::move(test_log)) {}

  void set_parent(GtkWindow* parent) { parent_ = parent; }

  // kind "open": {title?, directory?, multiple?, filters?: [{name, extensions}], defaultPath?}
  // kind "save": {title?, filters?, defaultPath?}
  // kind "ask":  {title?, message, kind?, okLabel?, cancelLabel?}
  // Runs on the main thread; `reply` is called once, when the user answers.
  void show(std::string_view kind, const Json& options, HostReply reply);

 private:
  std::expected<Json, std::string> next_test_answer();

  GtkWindow* parent_ = nullptr;
  std::optional<std::filesystem::path> test_answers_;
  std::optional<std::filesystem::path> test_log_;
};

}  // namespace ks::host
