#pragma once
// Per-target rules of a build: whether this workstation can build a target,
// its display name, and the arguments of its `flutter build` command.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "builder/build_types.h"

namespace ks {

// The display name of a target id ("Android APK"); an unknown id as it is.
std::string target_label(std::string_view target);

// The reason this workstation cannot build `target`, or nothing. macOS never
// builds here; the iOS build needs the remote Mac's host and user in the
// settings (read afresh).
std::optional<std::string> target_guard(std::string_view target);

// The arguments after the Flutter command for one target, with the resolved
// build name and number; each dart-define as "--dart-define=KEY=VALUE".
std::vector<std::string> build_args(const std::string& target, const BuildRequest& request,
                                    const std::string& build_name, const std::string& build_number);

// The same, the dart-defines (when there are any) all in the JSON file
// `defines_file` through one "--dart-define-from-file=" argument in their
// place, so that their values never stand on a command line.
std::vector<std::string> build_args_with_defines_file(const std::string& target, const BuildRequest& request,
                                                      const std::string& build_name, const std::string& build_number,
                                                      const std::string& defines_file);

// The arguments as the build log shows them, however the dart-defines reach
// Flutter: each as "--dart-define=KEY=***".
std::vector<std::string> shown_build_args(const std::string& target, const BuildRequest& request,
                                          const std::string& build_name, const std::string& build_number);

// The request's dart-defines: every line, trimmed, that is not empty, not a
// comment ("#") and holds "=", as "KEY=VALUE" (the key may be empty).
std::vector<std::string> dart_defines(std::string_view lines);

// The dart-defines as the JSON object --dart-define-from-file reads: each
// key with its value as a string; of one key given twice the later value,
// which Flutter also keeps on the command line.
std::string dart_defines_json(std::string_view lines);

// Whether a Flutter of this version ("3.24.5", "3.7.0-1.2.pre") reads
// dart-defines from a file: 3.7 and later; false when the version is unknown.
bool reads_dart_define_file(std::string_view flutter_version);

}  // namespace ks
