#include "support/temp_home.h"

#include <random>
#include <string>
#include <stdexcept>

#include "platform/host_system.h"
#include "support/file_links.h"

namespace ks::test {

namespace fs = std::filesystem;

// create_directory fails on a name that exists, so a taken name is simply
// tried again.
fs::path make_unique_folder(std::string_view stem) {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path folder = fs::temp_directory_path() / (std::string(stem) + std::to_string(random()));
    if (fs::create_directory(folder)) {
      fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
      return folder;
    }
  }
  throw std::runtime_error("no unique folder under " + fs::temp_directory_path().string());
}

TempHome::TempHome() : root_(make_unique_folder("ks-test-home-")), home_(root_ / "home") {
  const std::pair<const char*, fs::path> variables[] = {
      {"HOME", home_},
      {"XDG_CONFIG_HOME", roaming()},
      {"XDG_DATA_HOME", local()},
      {"XDG_STATE_HOME", home_ / ".local" / "state"},
      {"XDG_CACHE_HOME", home_ / ".cache"},
      {"KS_TEST_PROFILE", home_},
      {"KS_TEST_ROAMING_APP_DATA", roaming()},
      {"KS_TEST_LOCAL_APP_DATA", local()},
      // A temporary folder of its own, so that a file the program keeps at a
      // fixed name there is not shared with tests running beside this one.
      {"TMPDIR", home_ / "tmp"},
      {"TMP", home_ / "tmp"},
      {"TEMP", home_ / "tmp"},
  };
  for (const auto& [name, folder] : variables) {
    fs::create_directories(folder);
    env_.set(name, platform::path_bytes(folder));
  }
}

// env_ gives the variables their old values back after this.
TempHome::~TempHome() { remove_test_tree(root_); }

ScopedCredentialStore::ScopedCredentialStore() : store_(std::make_shared<MemoryCredentialStore>()) {
  platform::set_credential_store(store_);
}

ScopedCredentialStore::~ScopedCredentialStore() { platform::set_credential_store(nullptr); }

}  // namespace ks::test
