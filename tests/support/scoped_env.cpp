/*
 * Each change first saves the variable's present value in a list, which the destructor replays
 * backwards.
 */
#include "support/scoped_env.h"

#include <ranges>

#include "platform/environment.h"

namespace ks::test {

ScopedEnv::~ScopedEnv() {
  // Newest first, so that a variable changed twice gets its first value back.
  for (const auto& [name, value] : std::views::reverse(saved_)) {
    // An empty optional means the variable was not set before, which differs from being set to
    // empty text.
    if (value) {
      platform::env_set(name, *value);
    } else {
      platform::env_unset(name);
    }
  }
}

// Has to run before the change, or the new value would be saved as the old one.
void ScopedEnv::remember(const std::string& name) { saved_.emplace_back(name, platform::env_get(name)); }

void ScopedEnv::set(const std::string& name, const std::string& value) {
  remember(name);
  platform::env_set(name, value);
}

void ScopedEnv::unset(const std::string& name) {
  remember(name);
  platform::env_unset(name);
}

void ScopedEnv::set_or_unset(const std::string& name, const std::optional<std::string>& value) {
  if (value) {
    set(name, *value);
  } else {
    unset(name);
  }
}

}  // namespace ks::test
