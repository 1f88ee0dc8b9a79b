#include "platform/environment.h"

#include <map>
#include <mutex>
#include <shared_mutex>

#include "platform/environment_backend.h"

namespace ks::platform {
namespace {

// glibc's setenv may reallocate `environ` while another thread walks it, so
// every access of the process environment, on either system, is serialised
// here; a snapshot never sees a half-made change.
std::shared_mutex& environment_lock() {
  static std::shared_mutex lock;
  return lock;
}

std::string folded(std::string_view name, EnvNames names) {
  std::string key(name);
  if (names == EnvNames::ignore_case) {
    for (char& c : key) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return key;
}

}  // namespace

std::optional<std::string> env_get(std::string_view name) {
  std::shared_lock lock(environment_lock());
  return backend::get_variable(name);
}

void env_set(std::string_view name, std::string_view value) {
  std::unique_lock lock(environment_lock());
  backend::set_variable(name, value);
}

void env_unset(std::string_view name) {
  std::unique_lock lock(environment_lock());
  backend::unset_variable(name);
}

std::vector<std::pair<std::string, std::string>> env_snapshot() {
  std::shared_lock lock(environment_lock());
  return backend::all_variables();
}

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
