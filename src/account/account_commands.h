#pragma once
// The interface's account commands: sign-in through the web site by a login
// ticket, the user agreement, the signed-in state and sign-out.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "account/account_store.h"
#include "command/command_table.h"

namespace ks::account {

struct LoginTicket {
  std::string ticket;
  std::string url;  // the web site's sign-in page for this ticket
  static constexpr std::string_view record_name = "LoginTicket";
  static constexpr auto fields = std::tuple{field("ticket", &LoginTicket::ticket), field("url", &LoginTicket::url)};
};

struct Agreement {
  std::string title;
  std::string content;
  std::string version;
  static constexpr std::string_view record_name = "Agreement";
  static constexpr auto fields = std::tuple{field("title", &Agreement::title), field("content", &Agreement::content),
                                            field("version", &Agreement::version)};
};

AccountStatus cloud_account();
std::expected<Agreement, std::string> cloud_agreement();
std::expected<LoginTicket, std::string> cloud_web_login_start();
// Nothing while the ticket is pending, else the new signed-in state.
std::expected<std::optional<AccountStatus>, std::string> cloud_web_login_poll(std::string_view ticket);
void cloud_logout();

}  // namespace ks::account

namespace ks {
void register_account_commands(CommandTable& table);
}  // namespace ks
