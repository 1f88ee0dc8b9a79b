#pragma once
// The user's protected credential storage (the Windows Credential Manager;
// the Secret Service through libsecret on Linux). A secret is never written
// anywhere else as a fallback: when the store fails, the caller fails.
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ks::platform {

class CredentialStore {
 public:
  virtual ~CredentialStore() = default;
  // The secret, nothing when no credential exists, or the store's error text.
  virtual std::expected<std::optional<std::string>, std::string> read(std::string_view target) = 0;
  virtual std::expected<void, std::string> write(std::string_view target, std::string_view secret) = 0;
  // A credential that does not exist counts as removed.
  virtual std::expected<void, std::string> remove(std::string_view target) = 0;
};

// The process-wide store: the system's, unless a test installed another.
CredentialStore& credential_store();

// Replaces the process-wide store (tests); nullptr restores the system's.
void set_credential_store(std::shared_ptr<CredentialStore> store);

// The operating system's own store (made once, by the platform back end).
std::shared_ptr<CredentialStore> system_credential_store();

}  // namespace ks::platform
