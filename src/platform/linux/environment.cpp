/*
 * Reads, changes and lists the process environment through the C library. The name and value are
 * copied into strings first because those calls need a terminating NUL. No lock is taken here, so
 * a caller must keep changes apart from reads in other threads.
 */
#include <cstdlib>

#include "platform/environment_backend.h"

extern char** environ;

namespace ks::platform::backend {

std::optional<std::string> get_variable(std::string_view name) {
  const std::string key(name);
  const char* value = std::getenv(key.c_str());
  if (value == nullptr) return std::nullopt;
  // Copied at once, since a later change to the environment may invalidate the pointer.
  return std::string(value);
}

void set_variable(std::string_view name, std::string_view value) {
  const std::string key(name);
  const std::string text(value);
  ::setenv(key.c_str(), text.c_str(), 1);
}

void unset_variable(std::string_view name) {
  const std::string key(name);
  ::unsetenv(key.c_str());
}

std::vector<std::pair<std::string, std::string>> all_variables() {
  std::vector<std::pair<std::string, std::string>> variables;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    // The first "=" splits, so "A=b=c" gives "A" and "b=c".
    const auto equals = text.find('=');
    if (equals == std::string_view::npos) continue;
    variables.emplace_back(std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
  }
  return variables;
}

}  // namespace ks::platform::backend
