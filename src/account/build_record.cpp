#include "account/build_record.h"

#include "account/account_store.h"
#include "account/api_client.h"
#include "builder/process_runner.h"
#include "platform/environment.h"
#include "util/tool_command.h"
#include "util/utf8.h"

namespace ks::account {

std::string computer_name() {
  if (auto name = platform::env_get("COMPUTERNAME"); name && utf8::is_valid(*name)) return std::move(*name);
  const auto output = run_capture(tool_command("hostname"));
  if (!output) return {};
  return std::string(utf8::trim(output->stdout_text));
}

std::expected<void, std::string> upload_build_record(const Json& record) {
  const Account account = load_account();
  if (account.token.empty()) return std::unexpected("未登录");
  const auto sent = api_request("POST", "/api/builder/records", account.token, record);
  if (!sent) return std::unexpected(sent.error().user_text());
  return {};
}

}  // namespace ks::account
