#pragma once
// Records of the command surface and of the stored files, read and written
// from one description of their fields.
//
// A record type lists its fields in declaration order:
//
//   struct RemoteMac {
//     std::string host;
//     std::string user;
//     std::uint16_t port = 0;
//     static constexpr std::string_view record_name = "RemoteMac";
//     static constexpr auto fields = std::tuple{
//         ks::field("host", &RemoteMac::host), ks::field("user", &RemoteMac::user),
//         ks::field("port", &RemoteMac::port)};
//   };
//
// Reading rules: an object with keys matched exactly; unknown keys skipped;
// a missing key keeps the member's default; a value of the wrong JSON type
// (null included) is an error; integers refuse fractions and values out of
// range. A JSON array of the values in field order is accepted too: missing
// trailing values keep their defaults, surplus values are an error. A field
// given twice in a text read by `parse_json_strict` is an error; a key given
// twice inside a free value (Json), a map or a skipped unknown field keeps its
// last value.
//
// A record whose every field must be present declares
//   static constexpr bool all_fields_required = true;
#include <concepts>
#include <cstdint>
#include <expected>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "util/json.h"

namespace ks {

template <class Record, class Member>
struct Field {
  std::string_view key;
  Member Record::*member;
};

template <class Record, class Member>
constexpr Field<Record, Member> field(std::string_view key, Member Record::*member) {
  return {key, member};
}

template <class T>
concept JsonRecord = requires {
  { T::record_name } -> std::convertible_to<std::string_view>;
  T::fields;
};

// The reader's description of a value that does not fit.
struct RecordError {
  std::string message;
};

namespace record_detail {

std::string describe_found(const Json& value);
[[noreturn]] void fail_type(const Json& value, std::string_view expected);
[[noreturn]] void fail(std::string message);

template <class T>
struct ValueIo;

template <>
struct ValueIo<std::string> {
  static std::string expected() { return "a string"; }
  static void read(const Json& j, std::string& out) {
    if (!j.is_string()) fail_type(j, expected());
    out = j.get_ref<const std::string&>();
  }
  static Json write(const std::string& v) { return v; }
};

template <>
struct ValueIo<bool> {
  static std::string expected() { return "a boolean"; }
  static void read(const Json& j, bool& out) {
    if (!j.is_boolean()) fail_type(j, expected());
    out = j.get<bool>();
  }
  static Json write(bool v) { return v; }
};

template <class T>
requires(std::integral<T> && !std::same_as<T, bool>) struct ValueIo<T> {
  static std::string expected() { return std::string(std::is_signed_v<T> ? "i" : "u") + std::to_string(sizeof(T) * 8); }
  static void read(const Json& j, T& out) {
    if (j.is_number_unsigned()) {
      const auto v = j.get<std::uint64_t>();
      if (v > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
        fail("invalid value: integer `" + std::to_string(v) + "`, expected " + expected());
      out = static_cast<T>(v);
    } else if (j.is_number_integer()) {
      const auto v = j.get<std::int64_t>();
      if (v < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
          (v > 0 && static_cast<std::uint64_t>(v) > static_cast<std::uint64_t>(std::numeric_limits<T>::max())))
        fail("invalid value: integer `" + std::to_string(v) + "`, expected " + expected());
      out = static_cast<T>(v);
    } else {
      fail_type(j, expected());
    }
  }
  static Json write(T v) { return v; }
};

template <>
struct ValueIo<Json> {
  static std::string expected() { return "any value"; }
  static void read(const Json& j, Json& out) { out = j; }
  static Json write(const Json& v) { return v; }
};

template <class T>
struct ValueIo<std::vector<T>> {
  static std::string expected() { return "a sequence"; }
  static void read(const Json& j, std::vector<T>& out) {
    if (!j.is_array()) fail_type(j, expected());
    out.clear();
    out.reserve(j.size());
    for (const Json& item : j) {
      T value{};
      ValueIo<T>::read(item, value);
      out.push_back(std::move(value));
    }
  }
  static Json write(const std::vector<T>& v) {
    Json out = Json::array();
    for (const T& item : v) out.push_back(ValueIo<T>::write(item));
    return out;
  }
};

template <class T>
struct ValueIo<std::map<std::string, T>> {
  static std::string expected() { return "a map"; }
  static void read(const Json& j, std::map<std::string, T>& out) {
    if (!j.is_object()) fail_type(j, expected());
    out.clear();
    for (const auto& [key, item] : j.items()) {
      T value{};
      ValueIo<T>::read(item, value);
      out[key] = std::move(value);
    }
  }
  static Json write(const std::map<std::string, T>& v) {
    Json out = Json::object();
    for (const auto& [key, item] : v) append_member(out, key, ValueIo<T>::write(item));
    return out;
  }
};

// An optional value: null (or a missing key) is "none".
template <class T>
struct ValueIo<std::optional<T>> {
  static std::string expected() { return "option"; }
  static void read(const Json& j, std::optional<T>& out) {
    if (j.is_null()) {
      out.reset();
      return;
    }
    T value{};
    ValueIo<T>::read(j, value);
    out = std::move(value);
  }
  static Json write(const std::optional<T>& v) { return v ? ValueIo<T>::write(*v) : Json(nullptr); }
};

template <JsonRecord R>
struct ValueIo<R> {
  static constexpr std::size_t field_count = std::tuple_size_v<std::remove_cvref_t<decltype(R::fields)>>;

  static std::string expected() { return "struct " + std::string(R::record_name); }

  static constexpr bool all_required() {
    if constexpr (requires { R::all_fields_required; }) return R::all_fields_required;
    return false;
  }

  static void read(const Json& j, R& out) {
    if (j.is_object()) {
      read_object(j, out);
    } else if (j.is_array()) {
      read_array(j, out);
    } else {
      fail_type(j, expected());
    }
  }

  static void read_object(const Json& j, R& out) {
    std::apply(
        [&](const auto&... f) {
          (
              [&] {
                if (is_repeated_key(j, f.key)) fail("duplicate field `" + std::string(f.key) + "`");
                const auto it = j.find(std::string(f.key));
                if (it != j.end()) {
                  ValueIo<std::remove_cvref_t<decltype(out.*(f.member))>>::read(*it, out.*(f.member));
                } else if (all_required()) {
                  fail("missing field `" + std::string(f.key) + "`");
                }
              }(),
              ...);
        },
        R::fields);
  }

  static void read_array(const Json& j, R& out) {
    if (j.size() > field_count || (all_required() && j.size() < field_count)) {
      fail("invalid length " + std::to_string(j.size()) + ", expected " + expected() + " with " +
           std::to_string(field_count) + " elements");
    }
    std::size_t index = 0;
    std::apply(
        [&](const auto&... f) {
          (
              [&] {
                if (index < j.size())
                  ValueIo<std::remove_cvref_t<decltype(out.*(f.member))>>::read(j[index], out.*(f.member));
                ++index;
              }(),
              ...);
        },
        R::fields);
  }

  static Json write(const R& v) {
    Json out = Json::object();
    std::apply(
        [&](const auto&... f) {
          (append_member(out, std::string(f.key),
                         ValueIo<std::remove_cvref_t<decltype(v.*(f.member))>>::write(v.*(f.member))),
           ...);
        },
        R::fields);
    return out;
  }
};

}  // namespace record_detail

// Reads any supported value (record, text, number, list, map, optional, Json)
// from an already parsed JSON value.
template <class T>
std::expected<T, std::string> read_value(const Json& json) {
  try {
    T value{};
    record_detail::ValueIo<T>::read(json, value);
    return value;
  } catch (const RecordError& error) {
    return std::unexpected(error.message);
  }
}

// Parses a JSON text strictly (see parse_json_strict) and reads it as T.
template <class T>
std::expected<T, std::string> read_value_from_text(std::string_view text) {
  auto json = parse_json_strict(text);
  if (!json) return std::unexpected(json.error());
  return read_value<T>(*json);
}

// The JSON form of a value, keys of records in field order.
template <class T>
Json write_value(const T& value) {
  return record_detail::ValueIo<T>::write(value);
}

}  // namespace ks
