#pragma once
// The files a pubspec bundles into the app, read from its `flutter:` section:
// each `assets` entry (a path, or the map form with `path:`, whatever flavors
// it names), each `asset:` of each font family under `fonts`, each `shaders`
// entry, and the assets of each deferred component. The pubspec is read as
// the YAML it is written in (block mappings and lists, flow lists and maps,
// quoted texts, comments); what has another shape is passed over, never an
// error. Pure; for any thread.
#include <string>
#include <string_view>
#include <vector>

namespace ks {

// The entries as written, relative to the pubspec's folder ("assets/" names a
// folder, "assets/logo.png" a file), in the pubspec's order.
std::vector<std::string> pubspec_bundled_paths(std::string_view pubspec_text);

}  // namespace ks
