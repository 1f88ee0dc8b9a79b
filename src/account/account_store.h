#pragma once
// The signed-in account on disk: account.json beside settings.json holds the
// user, the token lives in the protected credential store
// (settings/protected_record_file.h holds the reading rules and the locking).
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "util/record.h"

namespace ks::account {

inline constexpr std::string_view kTokenCredential = "ks-builder/account-token";

struct CloudUser {
  std::uint64_t id = 0;
  std::string name;
  std::string phone;
  std::string email;
  static constexpr std::string_view record_name = "CloudUser";
  static constexpr auto fields = std::tuple{field("id", &CloudUser::id), field("name", &CloudUser::name),
                                            field("phone", &CloudUser::phone), field("email", &CloudUser::email)};
};

struct Account {
  std::string token;  // always written as "" in the file
  CloudUser user;
  static constexpr std::string_view record_name = "Account";
  static constexpr auto fields = std::tuple{field("token", &Account::token), field("user", &Account::user)};
};

// What the interface sees; never the token.
struct AccountStatus {
  bool loggedIn = false;
  std::optional<CloudUser> user;
  static constexpr std::string_view record_name = "AccountStatus";
  static constexpr auto fields =
      std::tuple{field("loggedIn", &AccountStatus::loggedIn), field("user", &AccountStatus::user)};
};

// account.json in the folder of settings.json
std::filesystem::path account_file_path();

// The stored account, or the default (signed-out) account when the file is
// missing, unreadable or unparsable; never fails. A token found in clear text
// in the file is moved to the credential store.
Account load_account();

// Stores the token in the credential store (removes it when empty), then the
// file with an empty token. Nothing is written when the store refuses.
// Messages: "保存登录信息失败: " + the store's text, or write_file's texts.
std::expected<void, std::string> save_account(const Account& account);

// Deletes the file and the credential, ignoring every failure.
void remove_account();

AccountStatus account_status(const Account& account);

}  // namespace ks::account
