#pragma once
// Sets or removes process environment variables (through the locked
// environment module) until the object dies, then restores the old values.
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ks::test {

class ScopedEnv {
 public:
  ScopedEnv() = default;
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

  void set(const std::string& name, const std::string& value);
  void unset(const std::string& name);
  // Sets the variable to the value, or removes it when there is none.
  void set_or_unset(const std::string& name, const std::optional<std::string>& value);

 private:
  void remember(const std::string& name);
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace ks::test
