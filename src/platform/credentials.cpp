/*
 * Keeps one process-wide credential store behind a mutex, filled with the system's store on first
 * use and replaceable later. The mutex guards the choice of store, not the calls made on it.
 */
#include "platform/credentials.h"

#include <mutex>
#include <vector>

namespace ks::platform {
namespace {

struct InstalledStore {
  std::mutex mutex;
  std::shared_ptr<CredentialStore> current;
  // Stores replaced while a caller may still hold a reference to them.
  std::vector<std::shared_ptr<CredentialStore>> retired;
};

InstalledStore& installed_store() {
  static InstalledStore installed;
  return installed;
}

}  // namespace

CredentialStore& credential_store() {
  auto& installed = installed_store();
  std::lock_guard lock(installed.mutex);
  if (!installed.current) installed.current = system_credential_store();
  return *installed.current;
}

void set_credential_store(std::shared_ptr<CredentialStore> store) {
  auto& installed = installed_store();
  std::lock_guard lock(installed.mutex);
  // Callers hold plain references, so the old store is kept alive here instead of being destroyed.
  if (installed.current) installed.retired.push_back(std::move(installed.current));
  installed.current = std::move(store);
}

}  // namespace ks::platform
