#pragma once
// Writes new server addresses into a project's files, changing nothing but
// the addresses. Used by the `apply_endpoints` command and by the build
// worker, which switches addresses before a build and back after it.
#include <cstdint>
#include <expected>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "util/record.h"

namespace ks {

// One replacement, as built from a scan finding: its file, line and value.
// Read from an object or from an array of the four values in this order.
// A change is reversed by exchanging `old` and `new`.
struct Change {
  std::string file;        // relative to the project; "/" or "\" separate parts
  std::uint64_t line = 0;  // 1-based; 0 or past the end: search the whole file
  std::string old;
  std::string new_;  // "new" in JSON

  static constexpr std::string_view record_name = "Change";
  static constexpr auto fields = std::tuple{field("file", &Change::file), field("line", &Change::line),
                                            field("old", &Change::old), field("new", &Change::new_)};
};

// Checks every change first (nothing is touched when one fails), then edits
// the files in byte-wise order of their `file` texts. Returns one line per
// change made, "{file}:{line}  {old} → {new}". A failure while editing leaves
// the files written before it changed.
std::expected<std::vector<std::string>, std::string> apply_endpoints(std::string_view project,
                                                                     const std::vector<Change>& changes);

// The same, adding to `written` the `file` text of every file it wrote, also
// when a later file fails, so that a caller can undo exactly those edits.
std::expected<std::vector<std::string>, std::string> apply_endpoints(std::string_view project,
                                                                     const std::vector<Change>& changes,
                                                                     std::set<std::string>& written);

}  // namespace ks
