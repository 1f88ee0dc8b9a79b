/*
 * Turns JSON text into a Json tree and back, and reads string members out of such trees. Both
 * parse entry points share one parse(), which feeds the tokenizer's events to a DomBuilder; they
 * differ only in whether repeated keys are recorded on their object. The builder keeps a stack of
 * open containers and attaches each value to the innermost one. The nesting limit is enforced
 * while reading and again before pretty writing, so pretty text never nests deeper than the parser
 * accepts.
 */
#include "util/json.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

namespace ks {
namespace {

const std::string kTooDeep = "nesting deeper than " + std::to_string(kMaxJsonDepth) + " levels";

// Builds the DOM like nlohmann's own parser, without its costs on large
// objects (each key is found through a hash index, not a scan of the object)
// and with a nesting limit.
class DomBuilder : public nlohmann::json_sax<Json> {
 public:
  DomBuilder(Json& root, bool list_repeated_keys) : root_(root), list_repeated_keys_(list_repeated_keys) {}

  bool null() override { return put(nullptr); }
  bool boolean(bool v) override { return put(v); }
  bool number_integer(number_integer_t v) override { return put(v); }
  bool number_unsigned(number_unsigned_t v) override { return put(v); }
  bool number_float(number_float_t v, const string_t&) override { return put(v); }
  bool string(string_t& v) override { return put(std::move(v)); }
  bool binary(binary_t& v) override { return put(Json::binary(v)); }

  bool start_object(std::size_t) override { return open(Json::object()); }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(Json::array()); }
  bool end_array() override { return close(); }

  bool key(string_t& k) override {
    pending_key_ = std::move(k);
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
    error_ = ex.what();
    return false;
  }

  const std::string& error() const { return error_; }

 private:
  // `node` points into the tree under root_. It stays valid while its container is open because
  // only the innermost container grows, so no vector that holds an open node reallocates.
  struct OpenContainer {
    Json* node;
    std::unordered_map<std::string, std::size_t> key_index;  // objects: member position by key
  };

  // Attaches a scalar or a still empty container and returns its address inside the tree, which
  // open() keeps as the node of the next level. With no container open, the value becomes the
  // root.
  Json* place(Json value) {
    if (open_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    OpenContainer& parent = open_.back();
    if (parent.node->is_array()) {
      parent.node->push_back(std::move(value));
      return &parent.node->back();
    }
    auto& members = parent.node->get_ref<Json::object_t&>();
    // The index copies the key, so pending_key_ can still be moved into the member below. A new
    // key is mapped to members.size(), the position append_member is about to fill.
    const auto [known, added] = parent.key_index.try_emplace(pending_key_, members.size());
    if (!added) {
      // A repeated key: the last value wins, in the first one's place.
      if (list_repeated_keys_ && std::ranges::find(members.repeated_keys, pending_key_) == members.repeated_keys.end())
        members.repeated_keys.push_back(pending_key_);
      // The cast reaches the underlying vector, which is indexed by position instead of by key. In
      // {"a":1,"b":2,"a":3} the 3 goes to position 0, giving a=3, b=2.
      Json& slot = static_cast<Json::object_t::Container&>(members)[known->second].second;
      slot = std::move(value);
      return &slot;
    }
    append_member(*parent.node, std::move(pending_key_), std::move(value));
    return &members.back().second;
  }
  bool put(Json value) {
    place(std::move(value));
    return true;
  }
  bool open(Json empty) {
    // Tested before the push: with 512 containers open, the 513th ends the parse.
    if (open_.size() >= kMaxJsonDepth) {
      error_ = kTooDeep;
      return false;
    }
    // place() runs before the new level is pushed, so the container is attached to its parent and
    // not to itself.
    open_.push_back({place(std::move(empty)), {}});
    return true;
  }
  bool close() {
    open_.pop_back();
    return true;
  }

  Json& root_;
  bool list_repeated_keys_;
  std::vector<OpenContainer> open_;
  std::string pending_key_;
  std::string error_;
};

std::expected<Json, std::string> parse(std::string_view text, bool list_repeated_keys) {
  // The tokenizer takes a NUL byte for the end of the text, which would let
  // anything after it pass; JSON allows none anywhere.
  if (text.find('\0') != std::string_view::npos) return std::unexpected(std::string("NUL byte in JSON text"));
  Json root;
  DomBuilder builder(root, list_repeated_keys);
  const bool ok = Json::sax_parse(text.begin(), text.end(), &builder, nlohmann::detail::input_format_t::json,
                                  /*strict=*/true, /*ignore_comments=*/false);
  if (!ok) return std::unexpected(builder.error().empty() ? std::string("invalid JSON") : builder.error());
  return root;
}

// How deep arrays and objects nest in `value` (0 for a scalar), found
// without recursion.
std::size_t nesting_depth(const Json& value) {
  std::size_t deepest = 0;
  // The outermost container counts as 1, in step with the builder's open_.size(): [] gives 1 and
  // [[1]] gives 2, the scalar's own entry at depth 3 being skipped.
  std::vector<std::pair<const Json*, std::size_t>> pending{{&value, 1}};
  while (!pending.empty()) {
    const auto [node, depth] = pending.back();
    pending.pop_back();
    if (!node->is_structured()) continue;
    deepest = std::max(deepest, depth);
    for (const Json& child : *node) pending.emplace_back(&child, depth + 1);
  }
  return deepest;
}

}  // namespace

std::expected<Json, std::string> parse_json_strict(std::string_view text) { return parse(text, true); }

std::expected<Json, std::string> parse_json(std::string_view text) { return parse(text, false); }

bool is_repeated_key(const Json& object, std::string_view key) {
  if (!object.is_object()) return false;
  const auto& repeated = object.get_ref<const Json::object_t&>().repeated_keys;
  return std::ranges::find(repeated, key) != repeated.end();
}

std::string json_text(const Json& object, std::string_view key) { return json_text_at(object, {key}).value_or(""); }

// An empty key list reads `value` itself.
std::optional<std::string> json_text_at(const Json& value, std::initializer_list<std::string_view> keys) {
  const Json* at = &value;
  for (const std::string_view key : keys) {
    if (!at->is_object()) return std::nullopt;
    const auto member = at->find(key);
    if (member == at->end()) return std::nullopt;
    at = &*member;
  }
  if (!at->is_string()) return std::nullopt;
  return at->get<std::string>();
}

// Goes straight to the underlying vector, as the map's own insertion scans for the key. `object`
// must be a JSON object, or get_ref throws; a key already present would end up in it twice.
void append_member(Json& object, std::string key, Json value) {
  auto& members = object.get_ref<Json::object_t&>();
  static_cast<Json::object_t::Container&>(members).emplace_back(std::move(key), std::move(value));
}

std::string to_compact_json(const Json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::expected<std::string, std::string> to_pretty_json(const Json& value) {
  // Measured first because dump recurses once per level.
  if (nesting_depth(value) > kMaxJsonDepth) return std::unexpected(kTooDeep);
  try {
    return value.dump(2, ' ', false, nlohmann::json::error_handler_t::strict);
  } catch (const nlohmann::json::exception& ex) {
    return std::unexpected(std::string(ex.what()));
  }
}

}  // namespace ks
