#pragma once
// The one reader of pubspec.yaml: its name, version and description, and the
// files it bundles into the app, read from its `flutter:` section: each
// `assets` entry (a path, or the map form with `path:`, whatever flavors it
// names), each `asset:` of each font family under `fonts`, each `shaders`
// entry, and the assets of each deferred component. The pubspec is read as
// the YAML it is written in (block mappings and lists, flow lists and maps,
// quoted texts, comments); what has another shape is passed over, never an
// error. Nesting is read to kMaxPubspecDepth levels: what lies deeper is
// skipped, and the file then counts as bundling nothing (a pubspec of the
// project tree, a vendored package's or a test's, is anyone's text). Pure;
// for any thread.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ks {

// Far beyond any pubspec Flutter reads (its deepest part, an asset's
// `flavors` list, lies six levels down).
inline constexpr std::size_t kMaxPubspecDepth = 64;

struct Pubspec {
  // The top-level values, quotes removed; empty when the key is missing.
  std::string name;
  std::string version;
  std::string description;
  // The entries as written, relative to the pubspec's folder ("assets/" names
  // a folder, "assets/logo.png" a file), in the pubspec's order.
  std::vector<std::string> bundled;
  // Nested past kMaxPubspecDepth: `bundled` is then empty.
  bool tooDeep = false;
};

Pubspec parse_pubspec(std::string_view pubspec_text);

}  // namespace ks
