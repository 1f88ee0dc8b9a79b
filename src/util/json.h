#pragma once
// JSON text in and out. Every record of the command surface and every stored
// file goes through these functions, so that all of them share one reading
// discipline (duplicate keys refused, only white space after the value) and
// one writing form (non-ASCII kept as it is).
#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace ks {

using Json = nlohmann::ordered_json;

// One JSON value; a key given twice in any object is an error, and only JSON
// white space (blank, tab, CR, LF) may follow the value. The error is the
// reader's description of the fault.
std::expected<Json, std::string> parse_json_strict(std::string_view text);

// One JSON value as most peers send it: a later duplicate key replaces the
// earlier one.
std::expected<Json, std::string> parse_json(std::string_view text);

// Compact form (no white space). Ill-formed UTF-8 in a string becomes U+FFFD,
// so this never fails.
std::string to_compact_json(const Json& value);

// Pretty form of the stored files: two-space indent, ": " after keys, "[]" and
// "{}" for empty collections, no newline at the end. Fails with the writer's
// error text when a string is not valid UTF-8.
std::expected<std::string, std::string> to_pretty_json(const Json& value);

}  // namespace ks
