#include "support/temp_home.h"

#include <cstdlib>
#include <stdexcept>

namespace ks::test {
namespace {

namespace fs = std::filesystem;

fs::path make_unique_folder() {
  std::string pattern = (fs::temp_directory_path() / "ks-test-home-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed for " + pattern);
  return pattern;
}

}  // namespace

TempHome::TempHome() : root_(make_unique_folder()), home_(root_ / "home") {
  const std::pair<const char*, fs::path> variables[] = {
      {"HOME", home_},
      {"XDG_CONFIG_HOME", roaming()},
      {"XDG_DATA_HOME", local()},
      {"XDG_STATE_HOME", home_ / ".local" / "state"},
      {"XDG_CACHE_HOME", home_ / ".cache"},
  };
  for (const auto& [name, folder] : variables) {
    fs::create_directories(folder);
    env_.set(name, folder.string());
  }
}

// env_ gives the variables their old values back after this.
TempHome::~TempHome() {
  std::error_code ignored;
  fs::remove_all(root_, ignored);
}

ScopedCredentialStore::ScopedCredentialStore() : store_(std::make_shared<platform::MemoryCredentialStore>()) {
  platform::set_credential_store(store_);
}

ScopedCredentialStore::~ScopedCredentialStore() { platform::set_credential_store(nullptr); }

}  // namespace ks::test
