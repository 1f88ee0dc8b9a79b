// The Windows Credential Manager: generic credentials of the current user.
#include <windows.h>
#include <wincred.h>

#include "platform/credentials.h"
#include "platform/system_error.h"
#include "platform/windows/wide.h"

namespace ks::platform {
namespace {

// Call this right after the failed call, before another system call can change the last error.
std::string last_error_text() { return system_error_text(windows::last_error()); }

// Stores each secret as the raw bytes it was given, under the target's name in UTF-16. No state is
// kept between calls.
class CredentialManagerStore final : public CredentialStore {
 public:
  std::expected<std::optional<std::string>, std::string> read(std::string_view target) override {
    const std::wstring name = windows::to_wide(target);
    CREDENTIALW* credential = nullptr;
    if (!CredReadW(name.c_str(), CRED_TYPE_GENERIC, 0, &credential)) {
      // A missing credential is an empty result, not a failure.
      if (GetLastError() == ERROR_NOT_FOUND) return std::optional<std::string>();
      return std::unexpected(last_error_text());
    }
    // The blob has a size and no terminator, so the string is built from both.
    std::string secret(reinterpret_cast<const char*>(credential->CredentialBlob), credential->CredentialBlobSize);
    // Wipes the system's buffer before it is freed, so the secret does not linger in released
    // memory. The copy above has to come first.
    SecureZeroMemory(credential->CredentialBlob, credential->CredentialBlobSize);
    CredFree(credential);
    return std::optional<std::string>(std::move(secret));
  }

  std::expected<void, std::string> write(std::string_view target, std::string_view secret) override {
    // CREDENTIALW takes writable pointers, so name and secret are copied into local strings, which
    // must live until CredWriteW returns.
    std::wstring name = windows::to_wide(target);
    std::string blob(secret);
    CREDENTIALW credential{};
    credential.Type = CRED_TYPE_GENERIC;
    credential.TargetName = name.data();
    credential.CredentialBlobSize = static_cast<DWORD>(blob.size());
    credential.CredentialBlob = reinterpret_cast<BYTE*>(blob.data());
    // Keeps the credential for this user's later logons on this computer, without roaming it to
    // others.
    credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
    const bool written = CredWriteW(&credential, 0);
    // The text is fetched before the wipe and the return, while the last error is still that of
    // CredWriteW.
    const std::string error = written ? std::string() : last_error_text();
    SecureZeroMemory(blob.data(), blob.size());
    if (!written) return std::unexpected(error);
    return {};
  }

  std::expected<void, std::string> remove(std::string_view target) override {
    const std::wstring name = windows::to_wide(target);
    // A credential that is already gone counts as removed, so calling this twice succeeds.
    if (CredDeleteW(name.c_str(), CRED_TYPE_GENERIC, 0) || GetLastError() == ERROR_NOT_FOUND) return {};
    return std::unexpected(last_error_text());
  }
};

}  // namespace

std::shared_ptr<CredentialStore> system_credential_store() {
  static const auto store = std::make_shared<CredentialManagerStore>();
  return store;
}

}  // namespace ks::platform
