#pragma once
// What each platform back end supplies to environment.cpp: the system's own
// reads and writes of the process environment, without any locking. Only
// environment.cpp calls these, each under its one environment lock; everyone
// else goes through environment.h.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ks::platform::backend {

std::optional<std::string> get_variable(std::string_view name);
void set_variable(std::string_view name, std::string_view value);
void unset_variable(std::string_view name);
std::vector<std::pair<std::string, std::string>> all_variables();

}  // namespace ks::platform::backend
