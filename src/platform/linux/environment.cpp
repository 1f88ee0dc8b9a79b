#include "platform/environment.h"

#include <cstdlib>
#include <mutex>
#include <shared_mutex>

extern char** environ;

namespace ks::platform {
namespace {

// glibc's setenv may reallocate `environ` while another thread walks it, so
// every access of the process environment is serialised here.
std::shared_mutex& environment_lock() {
  static std::shared_mutex lock;
  return lock;
}

}  // namespace

std::optional<std::string> env_get(std::string_view name) {
  const std::string key(name);
  std::shared_lock lock(environment_lock());
  const char* value = std::getenv(key.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

void env_set(std::string_view name, std::string_view value) {
  const std::string key(name);
  const std::string text(value);
  std::unique_lock lock(environment_lock());
  ::setenv(key.c_str(), text.c_str(), 1);
}

void env_unset(std::string_view name) {
  const std::string key(name);
  std::unique_lock lock(environment_lock());
  ::unsetenv(key.c_str());
}

std::vector<std::pair<std::string, std::string>> env_snapshot() {
  std::vector<std::pair<std::string, std::string>> variables;
  std::shared_lock lock(environment_lock());
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    const auto equals = text.find('=');
    if (equals == std::string_view::npos) continue;
    variables.emplace_back(std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
  }
  return variables;
}

}  // namespace ks::platform
