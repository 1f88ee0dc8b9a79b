/*
 * Pins the rules for turning text into Json values and back. Two parsers share one set of refusals
 * (trailing text, bad UTF-8, NUL bytes, nesting past kMaxJsonDepth) and differ in that the strict
 * one also remembers which keys were repeated. The writer obeys the same depth limit, so what it
 * accepts can be parsed again. The member readers at the end never fail on a wrong shape: they
 * answer with an empty text or nullopt.
 */
#include "util/json.h"

#include <gtest/gtest.h>

#include <expected>
#include <optional>
#include <string>

namespace ks {
namespace {

using namespace std::string_literals;

// A depth of 2 gives "[[]]".
std::string nested_arrays(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(JsonText, BothParsersRefuseWhatIsNotOneJsonValueWithinTheLimit) {
  struct Case {
    const char* name;
    std::string text;
    // An asterisk accepts any error text, for refusals whose wording is not pinned here.
    const char* error;  // nullptr: accepted
  };
  // Texts holding a NUL need the s suffix: built from a plain literal, the string would end at the
  // first NUL and the case would test valid JSON.
  const Case cases[] = {
      {"white space around", " {\"a\": [1, {\"b\": 2}]} \r\n\t", nullptr},
      {"text after the value", R"({"a":1} x)", "*"},
      {"trailing comma", R"({"a":1,})", "*"},
      {"not UTF-8", "{\"a\":\"\xff\"}", "*"},
      {"NUL after the value", "{\"flutterPath\":\"a\"}\0GARBAGE{{{"s, "NUL byte in JSON text"},
      {"NUL after white space", "{} \0"s, "NUL byte in JSON text"},
      {"nesting at the limit", nested_arrays(kMaxJsonDepth), nullptr},
      {"nesting past the limit", nested_arrays(kMaxJsonDepth + 1), "nesting deeper than 512 levels"},
      {"objects past the limit",
       [] {
         std::string text;
         // The bound is inclusive, so this opens kMaxJsonDepth + 1 objects, one too many, and the
         // same number of braces closes them.
         for (std::size_t i = 0; i <= kMaxJsonDepth; ++i) text += "{\"k\":";
         return text + "1" + std::string(kMaxJsonDepth + 1, '}');
       }(),
       "nesting deeper than 512 levels"},
      {"nesting 100,000 deep, cut short", std::string(100'000, '['), "nesting deeper than 512 levels"},
  };
  for (const Case& c : cases) {
    using Parser = std::expected<Json, std::string> (*)(std::string_view);
    for (const Parser parse : {&parse_json_strict, &parse_json}) {
      const auto parsed = parse(c.text);
      if (c.error == nullptr) {
        // The message is evaluated only when the check fails, which is the only time an error
        // exists to read.
        EXPECT_TRUE(parsed) << c.name << ": " << parsed.error();
      } else {
        ASSERT_FALSE(parsed) << c.name;
        if (std::string_view(c.error) != "*") {
          EXPECT_EQ(parsed.error(), c.error) << c.name;
        }
      }
    }
  }
}

TEST(JsonText, ARepeatedKeyKeepsItsLastValueInItsFirstPlace) {
  const auto strict = parse_json_strict(R"({"a":1,"b":{"k":1,"k":[2]},"a":3})");
  ASSERT_TRUE(strict) << strict.error();
  // The second "a" overwrites 1 with 3 but stays ahead of "b", where the key first stood.
  EXPECT_EQ(to_compact_json(*strict), R"({"a":3,"b":{"k":[2]}})");
  EXPECT_TRUE(is_repeated_key(*strict, "a"));
  EXPECT_FALSE(is_repeated_key(*strict, "b"));
  // Repeats are recorded per object: the inner object answers for "k", and the outer one does not
  // list "b" because of it.
  EXPECT_TRUE(is_repeated_key((*strict)["b"], "k"));
  // Peers' replies: the later value wins and nothing is listed.
  const auto lenient = parse_json(R"({"a":1,"a":2})");
  EXPECT_EQ((*lenient)["a"], 2);
  EXPECT_FALSE(is_repeated_key(*lenient, "a"));
}

TEST(JsonText, PrettyFormRefusesWhatCouldNotBeReadBack) {
  const auto at_limit = parse_json_strict(nested_arrays(kMaxJsonDepth));
  ASSERT_TRUE(at_limit);
  EXPECT_TRUE(to_pretty_json(*at_limit));
  // One more array around a value already at the limit makes it a level too deep. The parser could
  // not produce such a value, but code that builds Json can.
  Json deeper = Json::array({*at_limit});
  EXPECT_EQ(to_pretty_json(deeper).error(), "nesting deeper than 512 levels");
}

TEST(JsonText, PrettyFormKeepsNonAsciiAndHasNoTrailingNewline) {
  Json value = Json::object();
  value["名"] = "路径 \"q\"";
  value["empty_list"] = Json::array();
  value["empty_map"] = Json::object();
  EXPECT_EQ(*to_pretty_json(value), "{\n  \"名\": \"路径 \\\"q\\\"\",\n  \"empty_list\": [],\n  \"empty_map\": {}\n}");
  // A lone 0xFF byte is not UTF-8, so the writer reports an error instead of giving text.
  EXPECT_FALSE(to_pretty_json(Json("\xff")));
  EXPECT_EQ(to_compact_json(Json{{"a", {1, 2}}}), R"({"a":[1,2]})");
}

TEST(JsonMembers, ReadTextMembersLenientlyAtAnyDepth) {
  const Json reply = Json::parse(R"({"msg":"","code":20000,"error":{"message":"bad key","code":401},"list":["x"]})");
  EXPECT_EQ(json_text(reply, "msg"), "");
  // A number is not converted to text; the result is the same empty text as for a missing key, so
  // callers cannot tell the two apart.
  EXPECT_EQ(json_text(reply, "code"), "");
  EXPECT_EQ(json_text(reply, "missing"), "");
  EXPECT_EQ(json_text(Json::array({"msg"}), "msg"), "");
  struct Case {
    const char* name;
    Json value;
    // The key arrays live as long as the cases array they initialise; a Case copied out of it
    // would not keep them alive.
    std::initializer_list<std::string_view> keys;
    std::optional<std::string> text;
  };
  const Case cases[] = {
      {"nested text", reply, {"error", "message"}, "bad key"},
      {"an empty text is a text", reply, {"msg"}, ""},
      {"a number is no text", reply, {"error", "code"}, std::nullopt},
      {"missing inner key", reply, {"error", "detail"}, std::nullopt},
      {"missing outer key", reply, {"fault", "message"}, std::nullopt},
      {"a level that is not an object", reply, {"list", "0"}, std::nullopt},
      {"a text is no object", reply, {"msg", "x"}, std::nullopt},
      {"no keys: the value itself", Json("whole"), {}, "whole"},
      {"null reply", Json(nullptr), {"error", "message"}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(json_text_at(c.value, c.keys), c.text) << c.name;
}

}  // namespace
}  // namespace ks
