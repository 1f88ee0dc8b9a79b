/*
 * Tells an SDK's Flutter and Dart versions, trying the cached JSON file first and starting Flutter
 * only when that file cannot be located or read, or is not UTF-8. Both ways end in the same
 * parser, and failures come back as empty texts, not errors.
 */
#include "process/flutter_version.h"

#include "process/process_runner.h"
#include "process/tool_command.h"
#include "util/files.h"
#include "util/json.h"
#include "util/path_text.h"
#include "util/utf8.h"

namespace ks {
namespace {

namespace fs = std::filesystem;

// The two versions out of Flutter's version JSON; empty when it does not
// parse or a member is not a string.
FlutterVersions parse_versions(std::string_view text) {
  FlutterVersions versions;
  const auto parsed = parse_json(text);
  if (!parsed || !parsed->is_object()) return versions;
  versions.flutter = json_text(*parsed, "frameworkVersion");
  versions.dart = json_text(*parsed, "dartSdkVersion");
  return versions;
}

}  // namespace

FlutterVersions flutter_versions(const fs::path& flutter, LongTaskState* task_state) {
  // Two levels up from the command is the SDK: /sdk/bin/flutter gives /sdk. A bare `flutter` has
  // no parent, so the command is asked.
  if (flutter.has_parent_path() && flutter.parent_path().has_parent_path()) {
    const fs::path file = flutter.parent_path().parent_path() / "bin" / "cache" / "flutter.version.json";
    if (auto text = read_file(file); text && utf8::is_valid(*text)) return parse_versions(*text);
  }
  PreparedCommand command = tool_command(display_path(flutter));
  command.arg("--version").arg("--machine");
  const auto output = run_capture(command, {.task_state = task_state});
  if (!output) return {};
  // Parsing starts at the first brace: after a notice "Hi" and a line feed, that is offset 3.
  const std::size_t brace = output->stdout_text.find('{');
  if (brace == std::string::npos) return {};
  return parse_versions(std::string_view(output->stdout_text).substr(brace));
}

}  // namespace ks
