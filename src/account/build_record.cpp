/*
 * Posts a build record under the stored token, loading the account anew on each call so that a
 * sign-in or sign-out counts from the next upload.
 */
#include "account/build_record.h"

#include "account/account_store.h"
#include "account/api_client.h"

namespace ks::account {

std::expected<void, std::string> upload_build_record(const Json& record) {
  const Account account = load_account();
  if (account.token.empty()) return std::unexpected("未登录");
  const auto sent = api_request("POST", "/api/builder/records", account.token, record);
  if (!sent) return std::unexpected(sent.error().user_text());
  return {};
}

}  // namespace ks::account
