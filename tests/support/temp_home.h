#pragma once
// Test fixtures for process-wide state: a private home folder with its XDG
// folders, and an in-memory credential store. Both restore what they replaced.
#include <filesystem>
#include <memory>
#include <string_view>

#include "support/memory_credential_store.h"
#include "support/scoped_env.h"

namespace ks::test {

// A new folder under the system's temporary folder that no other test made,
// open to its owner only, named "<stem><random number>".
std::filesystem::path make_unique_folder(std::string_view stem);

// A fresh folder standing in for the user's home: HOME, XDG_CONFIG_HOME,
// XDG_DATA_HOME, XDG_STATE_HOME and XDG_CACHE_HOME (on Linux), the test
// builds' known-folder variables (on Windows) and the temporary folder's
// variables (TMPDIR, TMP, TEMP) point into it until the
// object dies; then the variables get their old values back and the folder
// is removed.
class TempHome {
 public:
  TempHome();
  ~TempHome();
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  const std::filesystem::path& path() const { return home_; }  // the profile folder
  std::filesystem::path roaming() const { return home_ / ".config"; }
  std::filesystem::path local() const { return home_ / ".local" / "share"; }

 private:
  std::filesystem::path root_;
  std::filesystem::path home_;
  ScopedEnv env_;
};

// Installs a MemoryCredentialStore as the process-wide store until the object
// dies; then the system's store is back.
class ScopedCredentialStore {
 public:
  ScopedCredentialStore();
  ~ScopedCredentialStore();
  ScopedCredentialStore(const ScopedCredentialStore&) = delete;
  ScopedCredentialStore& operator=(const ScopedCredentialStore&) = delete;

  MemoryCredentialStore& store() { return *store_; }

 private:
  std::shared_ptr<MemoryCredentialStore> store_;
};

}  // namespace ks::test
