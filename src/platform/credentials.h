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

// An in-memory store whose reads and writes can be made to fail (tests).
class MemoryCredentialStore final : public CredentialStore {
 public:
  std::expected<std::optional<std::string>, std::string> read(std::string_view target) override;
  std::expected<void, std::string> write(std::string_view target, std::string_view secret) override;
  std::expected<void, std::string> remove(std::string_view target) override;

  void fail_reads(bool fail);
  void fail_writes(bool fail);  // writes and removals
  std::optional<std::string> peek(std::string_view target) const;

 private:
  struct State;
  std::shared_ptr<State> state_ = make_state();
  static std::shared_ptr<State> make_state();
};

}  // namespace ks::platform
