#pragma once
// What the build worker asks of the account: the machine's name for the build
// record, and the upload of that record after every build run.
#include <expected>
#include <string>

#include "util/json.h"

namespace ks::account {

// COMPUTERNAME when set and valid UTF-8 (unchanged, not trimmed), else the
// trimmed output of `hostname`, else "". Never fails.
std::string computer_name();

// Sends the build record with the stored token. "未登录" without a token (no
// request is made then), else the texts of a failed account request.
std::expected<void, std::string> upload_build_record(const Json& record);

}  // namespace ks::account
