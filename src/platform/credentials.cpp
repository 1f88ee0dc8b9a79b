#include "platform/credentials.h"

#include <map>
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

constexpr const char* kRefusedText = "the credential store refused the request";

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
  if (installed.current) installed.retired.push_back(std::move(installed.current));
  installed.current = std::move(store);
}

struct MemoryCredentialStore::State {
  mutable std::mutex mutex;
  std::map<std::string, std::string, std::less<>> secrets;
  bool fail_reads = false;
  bool fail_writes = false;
};

std::shared_ptr<MemoryCredentialStore::State> MemoryCredentialStore::make_state() { return std::make_shared<State>(); }

std::expected<std::optional<std::string>, std::string> MemoryCredentialStore::read(std::string_view target) {
  std::lock_guard lock(state_->mutex);
  if (state_->fail_reads) return std::unexpected(kRefusedText);
  const auto found = state_->secrets.find(target);
  if (found == state_->secrets.end()) return std::optional<std::string>();
  return found->second;
}

std::expected<void, std::string> MemoryCredentialStore::write(std::string_view target, std::string_view secret) {
  std::lock_guard lock(state_->mutex);
  if (state_->fail_writes) return std::unexpected(kRefusedText);
  state_->secrets.insert_or_assign(std::string(target), std::string(secret));
  return {};
}

std::expected<void, std::string> MemoryCredentialStore::remove(std::string_view target) {
  std::lock_guard lock(state_->mutex);
  if (state_->fail_writes) return std::unexpected(kRefusedText);
  const auto found = state_->secrets.find(target);
  if (found != state_->secrets.end()) state_->secrets.erase(found);
  return {};
}

void MemoryCredentialStore::fail_reads(bool fail) {
  std::lock_guard lock(state_->mutex);
  state_->fail_reads = fail;
}

void MemoryCredentialStore::fail_writes(bool fail) {
  std::lock_guard lock(state_->mutex);
  state_->fail_writes = fail;
}

std::optional<std::string> MemoryCredentialStore::peek(std::string_view target) const {
  std::lock_guard lock(state_->mutex);
  const auto found = state_->secrets.find(target);
  if (found == state_->secrets.end()) return std::nullopt;
  return found->second;
}

}  // namespace ks::platform
