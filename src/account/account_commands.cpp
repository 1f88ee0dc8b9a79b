#include "account/account_commands.h"

#include <algorithm>

#include "account/api_client.h"
#include "util/url.h"

namespace ks::account {
namespace {

// Whether the text can be sent in a header line: no control character but
// the tab (a line break would end the line, a NUL cut it).
bool is_header_value(std::string_view text) {
  return std::ranges::none_of(text, [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && byte != '\t') || byte == 0x7F;
  });
}

}  // namespace

AccountStatus cloud_account() { return account_status(load_account()); }

std::expected<Agreement, std::string> cloud_agreement() {
  const auto data = api_request("GET", "/api/builder/agreement", std::nullopt, std::nullopt);
  if (!data) return std::unexpected(data.error().user_text());
  auto agreement = read_value<Agreement>(*data);
  if (!agreement) return std::unexpected("用户协议格式不正确: " + agreement.error());
  return std::move(*agreement);
}

std::expected<LoginTicket, std::string> cloud_web_login_start() {
  const auto endpoints = service_endpoints();
  const auto data = api_request(endpoints, "POST", "/api/builder/login-ticket", std::nullopt, Json::object());
  if (!data) return std::unexpected(data.error().user_text());
  std::string ticket = json_text(*data, "ticket");
  if (ticket.empty()) return std::unexpected("官网登录暂时不可用，请稍后再试");
  // The ticket is encoded so that no ticket text can change the page the
  // browser opens; the service's own `url` member is not trusted.
  std::string url = trim_trailing_slashes(endpoints.web_base) + "/builder-login?ticket=" + percent_encode(ticket);
  return LoginTicket{std::move(ticket), std::move(url)};
}

std::expected<std::optional<AccountStatus>, std::string> cloud_web_login_poll(std::string_view ticket) {
  const auto data =
      api_request("GET", "/api/builder/login-ticket/" + percent_encode(ticket), std::nullopt, std::nullopt);
  if (!data) return std::unexpected(data.error().user_text());

  const Json* status = object_member(*data, "status");
  if (status != nullptr && *status == "pending") return std::nullopt;
  if (status == nullptr || *status != "approved") return std::unexpected("登录已超时，请重新点击「去官网授权登录」");

  std::string token = json_text(*data, "token");
  if (token.empty() || !is_header_value(token)) return std::unexpected("登录失败：服务器没有返回登录凭证");
  // A user the reader refuses falls back to the default user as a whole.
  CloudUser user;
  if (const Json* given = object_member(*data, "user")) user = read_value<CloudUser>(*given).value_or(CloudUser{});

  const Account account{std::move(token), user};
  if (auto saved = save_account(account); !saved) return std::unexpected(saved.error());
  return account_status(account);
}

void cloud_logout() { remove_account(); }

}  // namespace ks::account

namespace ks {
namespace {

CommandResult cloud_account_command(const CommandArgs&, CommandContext&) {
  return write_value(account::cloud_account());
}

CommandResult cloud_agreement_command(const CommandArgs&, CommandContext&) {
  return to_command_result(account::cloud_agreement());
}

CommandResult cloud_web_login_start_command(const CommandArgs&, CommandContext&) {
  return to_command_result(account::cloud_web_login_start());
}

CommandResult cloud_web_login_poll_command(const CommandArgs& args, CommandContext&) {
  return to_command_result(account::cloud_web_login_poll(args.get<std::string>("ticket")));
}

CommandResult cloud_logout_command(const CommandArgs&, CommandContext&) {
  account::cloud_logout();
  return Json(nullptr);
}

}  // namespace

void register_account_commands(CommandTable& table) {
  table.add("cloud_account", Answered::on_task, cloud_account_command);
  table.add("cloud_agreement", Answered::on_task, cloud_agreement_command);
  table.add("cloud_web_login_start", Answered::on_task, cloud_web_login_start_command);
  table.add("cloud_web_login_poll", Answered::on_task, cloud_web_login_poll_command);
  table.add("cloud_logout", Answered::on_task, cloud_logout_command);
}

}  // namespace ks
