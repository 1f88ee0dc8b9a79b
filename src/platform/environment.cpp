#include "platform/environment.h"

#include <map>

namespace ks::platform {
namespace {

std::string folded(std::string_view name, EnvNames names) {
  std::string key(name);
  if (names == EnvNames::ignore_case) {
    for (char& c : key) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return key;
}

}  // namespace

bool same_env_name(std::string_view a, std::string_view b) { return folded(a, kEnvNames) == folded(b, kEnvNames); }

std::vector<std::pair<std::string, std::string>> merge_environment(
    std::vector<std::pair<std::string, std::string>> inherited,
    const std::vector<std::pair<std::string, std::string>>& settings, EnvNames names) {
  // Keyed by the folded name; the value keeps the spelling it was set with.
  std::map<std::string, std::pair<std::string, std::string>> variables;
  for (auto& variable : inherited) variables.insert_or_assign(folded(variable.first, names), std::move(variable));
  for (const auto& variable : settings) variables.insert_or_assign(folded(variable.first, names), variable);
  std::vector<std::pair<std::string, std::string>> merged;
  merged.reserve(variables.size());
  for (auto& [key, variable] : variables) merged.push_back(std::move(variable));
  return merged;
}

}  // namespace ks::platform
