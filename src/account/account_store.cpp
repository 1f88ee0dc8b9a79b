/*
 * Routes every load, save and removal of the account through one shared ProtectedRecordFile and
 * reduces an account to the status the interface may see.
 */
#include "account/account_store.h"

#include "settings/protected_record_file.h"
#include "settings/settings.h"

namespace ks::account {
namespace {

// The static is built on first use, which C++ makes thread-safe. The lambda hands out a reference
// to the token, so the record file can change it in place.
ProtectedRecordFile<Account>& account_file() {
  static ProtectedRecordFile<Account> file(ProtectedFileSpec{.path = account_file_path,
                                                             .credential = kTokenCredential,
                                                             .serialise_failure = "保存登录信息失败",
                                                             .credential_failure = "保存登录信息失败",
                                                             .secret_without_file = false},
                                           [](Account& account) -> std::string& { return account.token; });
  return file;
}

}  // namespace

std::filesystem::path account_file_path() { return settings_file_path().replace_filename("account.json"); }

Account load_account() { return account_file().load(); }

std::expected<void, std::string> save_account(const Account& account) { return account_file().save(account); }

void remove_account() { account_file().remove(); }

AccountStatus account_status(const Account& account) {
  // The token alone decides: a stored user without a token still gives loggedIn false and no user.
  if (account.token.empty()) return {};
  return {true, account.user};
}

}  // namespace ks::account
