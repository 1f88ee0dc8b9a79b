/*
 * Pins how plain structs are read from JSON text and written back through their static fields
 * tables. Each table pairs a JSON name with a member, and its order gives both the positions in
 * the array form and the order of the written members. Reading starts from the struct's default
 * values, and a struct may demand every field instead. Refusals are compared word for word, so a
 * changed message breaks these tests.
 */
#include <gtest/gtest.h>

#include "util/record.h"

namespace ks {
namespace {

struct Inner {
  std::uint64_t id = 0;
  std::string name;
  static constexpr std::string_view record_name = "Inner";
  static constexpr auto fields = std::tuple{field("id", &Inner::id), field("name", &Inner::name)};
};

// Covers a default that is not empty, a list, a nested record and a flag. Moving an entry in
// fields changes what the array form means, because elements are matched by position.
struct Outer {
  std::string title = "default";
  std::vector<std::string> items;
  Inner inner;
  bool flag = false;
  static constexpr std::string_view record_name = "Outer";
  static constexpr auto fields = std::tuple{field("title", &Outer::title), field("items", &Outer::items),
                                            field("inner", &Outer::inner), field("flag", &Outer::flag)};
};

struct Free {
  Json any;
  std::map<std::string, int> counts;
  static constexpr std::string_view record_name = "Free";
  static constexpr auto fields = std::tuple{field("any", &Free::any), field("counts", &Free::counts)};
};

struct Strict {
  std::string a;
  std::string b;
  static constexpr std::string_view record_name = "Strict";
  // Turns a missing field into an error; the records above leave it out and fall back to their
  // defaults.
  static constexpr bool all_fields_required = true;
  static constexpr auto fields = std::tuple{field("a", &Strict::a), field("b", &Strict::b)};
};

TEST(Record, ReadsObjectsAndArraysWithDefaults) {
  // The unknown member is skipped whatever its value, the missing title keeps "default", and the
  // nested record may be partial as well.
  const auto from_object = read_value_from_text<Outer>(R"({"items":["x"],"unknown":null,"inner":{"id":7}})");
  ASSERT_TRUE(from_object) << from_object.error();
  EXPECT_EQ(from_object->title, "default");
  EXPECT_EQ(from_object->items, std::vector<std::string>{"x"});
  EXPECT_EQ(from_object->inner.id, 7u);

  // Three elements fill title, items and inner in table order; flag, the fourth, is missing and
  // keeps false.
  const auto from_array = read_value_from_text<Outer>(R"(["t", [], [3, "n"]])");
  ASSERT_TRUE(from_array) << from_array.error();
  EXPECT_EQ(from_array->title, "t");
  EXPECT_EQ(from_array->inner.name, "n");
  EXPECT_FALSE(from_array->flag);
}

TEST(Record, RefusesWhatDoesNotFit) {
  struct Case {
    const char* text;
    const char* error;
  };
  // Numbers are not converted: 7.0 is refused for an integer field although it is whole, and so is
  // the text "7". A null does not stand for a default either. Five elements are one more than the
  // four fields, and a field given twice is refused at the nested level too.
  const Case cases[] = {
      {"null", "invalid type: null, expected struct Outer"},
      {R"({"title":null})", "invalid type: null, expected a string"},
      {R"({"inner":{"id":7.0}})", "invalid type: floating point `7.0`, expected u64"},
      {R"({"inner":{"id":-1}})", "invalid value: integer `-1`, expected u64"},
      {R"({"inner":{"id":"7"}})", "invalid type: string \"7\", expected u64"},
      {R"({"items":"x"})", "invalid type: string \"x\", expected a sequence"},
      {R"(["t", [], [1, "n"], true, 5])", "invalid length 5, expected struct Outer with 4 elements"},
      {R"({"flag":true,"flag":false})", "duplicate field `flag`"},
      {R"({"inner":{"name":"a","id":1,"name":"b"}})", "duplicate field `name`"},
  };
  for (const Case& c : cases) {
    const auto read = read_value_from_text<Outer>(c.text);
    ASSERT_FALSE(read) << c.text;
    EXPECT_EQ(read.error(), c.error) << c.text;
  }
}

// Only a record's own fields are strict: a key given twice inside a free
// value, a map or an unknown field takes its last value.
TEST(Record, RepeatedKeysOutsideTheRecordsFieldsKeepTheirLastValue) {
  // The unknown name appears twice at the record's own level, which is allowed since it is not one
  // of its fields.
  const auto read =
      read_value_from_text<Free>(R"({"any":{"x":1,"x":2},"counts":{"a":1,"a":2},"unknown":{"y":1,"y":2},"unknown":3})");
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(to_compact_json(read->any), R"({"x":2})");
  EXPECT_EQ(read->counts, (std::map<std::string, int>{{"a", 2}}));
}

TEST(Record, RequiredRecordsNeedEveryField) {
  EXPECT_EQ(read_value_from_text<Strict>(R"({"a":"x"})").error(), "missing field `b`");
  // The array form must be complete too: one element leaves b without a value.
  EXPECT_FALSE(read_value_from_text<Strict>(R"(["x"])"));
  EXPECT_TRUE(read_value_from_text<Strict>(R"(["x","y"])"));
}

TEST(Record, WritesFieldsInDeclarationOrder) {
  Outer value;
  value.inner.id = 9;
  // Members still at their defaults are written as well, so the output has the full set of fields.
  EXPECT_EQ(to_compact_json(write_value(value)),
            R"({"title":"default","items":[],"inner":{"id":9,"name":""},"flag":false})");
}

}  // namespace
}  // namespace ks
