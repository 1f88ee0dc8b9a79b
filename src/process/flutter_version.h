#pragma once
// Which version a Flutter SDK is, read from the SDK without building
// anything. Runs on the caller's thread; may start Flutter and wait for it.
#include <filesystem>
#include <string>

#include "process/long_task_state.h"

namespace ks {

struct FlutterVersions {
  std::string flutter;  // "3.24.5"
  std::string dart;     // "3.5.4"
};

// The versions of the SDK whose command is `flutter` (its bin/ folder's
// flutter or flutter.bat): the SDK's own bin/cache/flutter.version.json when
// it can be read, only otherwise `flutter --version --machine`, whose output
// may start with notices before the JSON object. A version that cannot be
// told is the empty text. With a long task's state, a Flutter started for
// the question sits in its child slot, so that a cancel stops it.
FlutterVersions flutter_versions(const std::filesystem::path& flutter, LongTaskState* task_state = nullptr);

}  // namespace ks
