#include "support/temp_home.h"

#include <random>
#include <string>
#include <stdexcept>

namespace ks::test {
namespace {

namespace fs = std::filesystem;

// A new folder that no other test made: create_directory fails on a name
// that exists, so a taken name is simply tried again.
fs::path make_unique_folder() {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path folder = fs::temp_directory_path() / ("ks-test-home-" + std::to_string(random()));
    if (fs::create_directory(folder)) {
      fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
      return folder;
    }
  }
  throw std::runtime_error("no unique folder under " + fs::temp_directory_path().string());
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
