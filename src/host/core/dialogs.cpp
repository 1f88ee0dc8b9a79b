/*
 * Turns a dialog call from the page into a checked request and gets it answered. Dialogs::show has
 * read_dialog_request validate the options first, then logs the call if a log file is set, and
 * then takes the answer either from the test answers file or from the native dialog. The option
 * readers return an error text instead of throwing, and that text becomes the reply. The answers
 * file itself holds the state between scripted dialogs, since each one removes the line it used.
 */
#include "core/dialogs.h"

#include <fstream>

#include "core/host_options.h"
#include "util/path_text.h"

namespace ks::host {
namespace {

// A missing key and a null both read as an empty string, so callers cannot tell them from an empty
// text.
std::expected<std::string, std::string> text_option(const Json& options, const char* key) {
  if (!options.contains(key)) return std::string();
  const Json& value = options[key];
  if (value.is_null()) return std::string();
  if (!value.is_string()) return std::unexpected(std::string("invalid dialog option ") + key + ": expected a string");
  return value.get<std::string>();
}

std::expected<bool, std::string> bool_option(const Json& options, const char* key) {
  if (!options.contains(key) || options[key].is_null()) return false;
  if (!options[key].is_boolean())
    return std::unexpected(std::string("invalid dialog option ") + key + ": expected a bool");
  return options[key].get<bool>();
}

std::expected<std::vector<FileFilter>, std::string> filters_option(const Json& options) {
  std::vector<FileFilter> filters;
  if (!options.contains("filters") || options["filters"].is_null()) return filters;
  const Json& given = options["filters"];
  const auto invalid = std::unexpected(std::string("invalid dialog option filters"));
  if (!given.is_array()) return invalid;
  for (const Json& filter : given) {
    // A missing name or extensions list falls back to null here, so it fails the same type checks
    // as a wrong value.
    if (!filter.is_object() || !filter.value("name", Json()).is_string() ||
        !filter.value("extensions", Json()).is_array()) {
      return invalid;
    }
    FileFilter& entry = filters.emplace_back(FileFilter{filter["name"].get<std::string>(), {}});
    for (const Json& extension : filter["extensions"]) {
      if (!extension.is_string()) return invalid;
      // The extension is used as given: "png" becomes "*.png". An empty list leaves a filter
      // without patterns.
      entry.patterns.push_back("*." + extension.get<std::string>());
    }
  }
  return filters;
}

MessageKind message_kind(std::string_view kind) {
  if (kind == "info") return MessageKind::info;
  if (kind == "warning") return MessageKind::warning;
  if (kind == "error") return MessageKind::error;
  return MessageKind::question;
}

std::optional<DialogKind> dialog_kind(std::string_view kind) {
  if (kind == "open") return DialogKind::open;
  if (kind == "save") return DialogKind::save;
  if (kind == "ask") return DialogKind::ask;
  return std::nullopt;
}

}  // namespace

std::expected<DialogRequest, std::string> read_dialog_request(std::string_view kind, const Json& options) {
  const auto known_kind = dialog_kind(kind);
  if (!known_kind) return std::unexpected("unknown dialog kind " + std::string(kind));
  if (!options.is_object()) return std::unexpected(std::string("invalid dialog options: expected an object"));
  DialogRequest request;
  request.kind = *known_kind;
  std::string look;
  // The "kind" option is the look of a question and goes to a local, apart from the dialog's own
  // kind, which came as an argument. The first bad entry in table order decides the error.
  std::pair<const char*, std::string*> texts[] = {
      {"title", &request.title},      {"message", &request.message},          {"kind", &look},
      {"okLabel", &request.ok_label}, {"cancelLabel", &request.cancel_label}, {"defaultPath", &request.default_path}};
  for (auto [key, target] : texts) {
    auto value = text_option(options, key);
    if (!value) return std::unexpected(value.error());
    *target = std::move(*value);
  }
  request.message_kind = message_kind(look);
  // Tests for empty rather than missing, so a label sent as "" gets the default too.
  if (request.ok_label.empty()) request.ok_label = "是";
  if (request.cancel_label.empty()) request.cancel_label = "否";
  auto directory = bool_option(options, "directory");
  auto multiple = bool_option(options, "multiple");
  auto filters = filters_option(options);
  if (!directory) return std::unexpected(directory.error());
  if (!multiple) return std::unexpected(multiple.error());
  if (!filters) return std::unexpected(filters.error());
  request.directory = *directory;
  request.multiple = *multiple;
  request.filters = std::move(*filters);
  // Only a question is refused for lacking a message; open and save requests pass without one.
  if (request.kind == DialogKind::ask && request.message.empty()) {
    return std::unexpected(std::string("a question needs a message"));
  }
  return request;
}

DefaultPath split_default_path(std::string_view default_path) {
  auto path = path_from_text(default_path);
  if (!path || path->empty()) return {};
  std::error_code error;
  // The error_code overload keeps a missing or unreadable path from throwing; it counts as no
  // folder and is split. If /tmp/a.txt is not a folder, the result is folder /tmp and name a.txt.
  if (std::filesystem::is_directory(*path, error)) return {*path, {}};
  return {path->parent_path(), path->filename()};
}

void Dialogs::show(std::string_view kind, const Json& options, HostReply reply) {
  auto request = read_dialog_request(kind, options);
  if (!request) return reply(std::unexpected(request.error()));
  // Logs the options as the page sent them, before any defaults. A request refused above leaves no
  // log line and uses up no scripted answer.
  if (test_log_) append_test_log_line(*test_log_, to_compact_json(Json{{"kind", kind}, {"options", options}}));
  if (test_answers_) return reply(next_test_answer());
  native_(*request, std::move(reply));
}

// Takes the first line that is not empty as the answer and keeps everything after it for later
// dialogs. A file that cannot be read yields no lines and so counts as cancelled.
std::expected<Json, std::string> Dialogs::next_test_answer() {
  std::ifstream in(*test_answers_, std::ios::binary);
  std::string line;
  std::string rest;
  std::optional<std::string> answer;
  while (std::getline(in, line)) {
    if (line.ends_with('\r')) line.pop_back();  // a file written on Windows
    if (!answer && !line.empty()) {
      answer = line;
    } else if (answer) {
      rest += line + '\n';
    }
  }
  in.close();
  // No answer left: the test's person cancelled.
  if (!answer) return Json(nullptr);
  // Written back before the answer is parsed, so a line that is not JSON is used up as well and
  // the next dialog moves on.
  std::ofstream(*test_answers_, std::ios::binary | std::ios::trunc) << rest;
  auto value = parse_json(*answer);
  if (!value) return std::unexpected("test dialog answer is not JSON: " + value.error());
  return *value;
}

}  // namespace ks::host
