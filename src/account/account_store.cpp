#include "account/account_store.h"

#include <mutex>
#include <system_error>

#include "platform/credentials.h"
#include "settings/settings.h"
#include "util/error_text.h"
#include "util/files.h"

namespace ks::account {
namespace {

// Every read-modify-write of the file and the credential runs under this
// lock, so that a poll that saves, a logout and a load that moves a clear-text
// token cannot interleave and leave the file and the credential disagreeing.
std::mutex& account_mutex() {
  static std::mutex mutex;
  return mutex;
}

std::expected<void, std::string> save_locked(const Account& account) {
  auto& store = platform::credential_store();
  const auto stored = account.token.empty() ? store.remove(kTokenCredential) : store.write(kTokenCredential, account.token);
  if (!stored) return std::unexpected(error_context("保存登录信息失败", stored.error()));

  Account on_disk = account;
  on_disk.token.clear();
  const auto text = to_pretty_json(write_value(on_disk));
  if (!text) return std::unexpected(error_context("保存登录信息失败", text.error()));
  return write_file(account_file_path(), *text);
}

Account load_locked() {
  const auto text = read_file(account_file_path());
  // Like settings.json, the file is one JSON value and nothing before it.
  if (!text || text->starts_with("\xEF\xBB\xBF")) return {};
  auto account = read_value_from_text<Account>(*text);
  if (!account) return {};
  if (!account->token.empty()) {
    // A failed move is tried again by the next load; the token is used either way.
    (void)save_locked(*account);
    return std::move(*account);
  }
  if (const auto secret = platform::credential_store().read(kTokenCredential); secret && *secret) {
    account->token = **secret;
  }
  return std::move(*account);
}

}  // namespace

std::filesystem::path account_file_path() { return settings_file_path().replace_filename("account.json"); }

Account load_account() {
  std::lock_guard lock(account_mutex());
  return load_locked();
}

std::expected<void, std::string> save_account(const Account& account) {
  std::lock_guard lock(account_mutex());
  return save_locked(account);
}

void remove_account() {
  std::lock_guard lock(account_mutex());
  std::error_code ignored;
  std::filesystem::remove(account_file_path(), ignored);
  (void)platform::credential_store().remove(kTokenCredential);
}

AccountStatus account_status(const Account& account) {
  if (account.token.empty()) return {};
  return {true, account.user};
}

}  // namespace ks::account
