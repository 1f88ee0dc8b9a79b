#pragma once
// JSON text in and out. Every record of the command surface and every stored
// file goes through these functions, so that all of them share one reading
// discipline (a nesting limit, only white space after the value, repeated
// keys told apart for the record reader) and one writing form (non-ASCII kept
// as it is). Reading and writing take time linear in the size of the text.
#include <cstddef>
#include <expected>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace ks {

// The members of a JSON object in their written order, as nlohmann's
// ordered_map, plus the keys that the parsed text gave more than once in this
// object (see parse_json_strict).
template <class Key, class T, class IgnoredLess = std::less<Key>,
          class Allocator = std::allocator<std::pair<const Key, T>>>
struct JsonObjectMap : nlohmann::ordered_map<Key, T, IgnoredLess, Allocator> {
  using nlohmann::ordered_map<Key, T, IgnoredLess, Allocator>::ordered_map;
  std::vector<Key> repeated_keys;
};

using Json = nlohmann::basic_json<JsonObjectMap>;

// Arrays and objects nest at most this deep in any text read or written, so
// that no reader, copy or writer recurses without bound.
inline constexpr std::size_t kMaxJsonDepth = 512;

// One JSON value, read for a record reader: a key given twice keeps its last
// value and is listed in its object's `repeated_keys`, so that the record
// reader refuses a field given twice while a repeated key inside a free value
// or an unknown field simply takes its last value. Errors (the reader's
// description): text that is not JSON, nesting deeper than kMaxJsonDepth,
// anything but blank, tab, CR and LF after the value (a NUL byte included).
std::expected<Json, std::string> parse_json_strict(std::string_view text);

// The same for peers' replies, where a later repeated key simply replaces the
// earlier one; nothing is listed.
std::expected<Json, std::string> parse_json(std::string_view text);

// Whether the parsed object listed `key` as given more than once.
bool is_repeated_key(const Json& object, std::string_view key);

// The member `key` of `object` when it is a JSON string; the empty text when
// the member is missing or of another type, or `object` is not an object.
std::string json_text(const Json& object, std::string_view key);

// The string reached from `value` through nested object members, one key a
// level ({"error", "message"} reads error.message); nothing when a level is
// not an object, lacks the key, or the last member is not a string (a peer's
// reply read leniently, where "" and a missing text differ).
std::optional<std::string> json_text_at(const Json& value, std::initializer_list<std::string_view> keys);

// Adds a member that `object` does not hold yet, without looking for it.
void append_member(Json& object, std::string key, Json value);

// Compact form (no white space). Ill-formed UTF-8 in a string becomes U+FFFD,
// so this never fails.
std::string to_compact_json(const Json& value);

// Pretty form of the stored files: two-space indent, ": " after keys, "[]" and
// "{}" for empty collections, no newline at the end. Fails with the writer's
// error text when a string is not valid UTF-8 or the value nests deeper than
// kMaxJsonDepth (it could not be read back).
std::expected<std::string, std::string> to_pretty_json(const Json& value);

}  // namespace ks
