#pragma once
// Splitting a user-typed argument text into arguments.
#include <string>
#include <string_view>
#include <vector>

namespace ks {

// Splits a user-typed argument text at Unicode white space; double quotes and
// apostrophes group, there is no escape character, an unclosed quote runs to
// the end, "" gives one empty argument.
std::vector<std::string> split_args(std::string_view text);

}  // namespace ks
