/*
 * Builds the error texts for record reading and throws them as RecordError, which read_value
 * catches and returns as its error.
 */
#include "util/record.h"

namespace ks::record_detail {

std::string describe_found(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "integer `" + value.dump() + "`";
    case Json::value_t::number_float: return "floating point `" + value.dump() + "`";
    case Json::value_t::string: return "string " + to_compact_json(value);
    // Containers are named without their content, so a large one cannot swell the message.
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    default: return "value";
  }
}

// For a 5 where text belongs, the message is "invalid type: integer `5`, expected a string".
void fail_type(const Json& value, std::string_view expected) {
  fail("invalid type: " + describe_found(value) + ", expected " + std::string(expected));
}

void fail(std::string message) { throw RecordError{std::move(message)}; }

}  // namespace ks::record_detail
