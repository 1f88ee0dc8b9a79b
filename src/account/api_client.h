#pragma once
// The one way to talk to the account service. Every reply is an envelope
// {code, msg, data}; this function decides how every failure is worded.
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "account/service_endpoints.h"
#include "util/json.h"

namespace ks::account {

// Far above anything the service sends (an agreement text is the largest).
inline constexpr std::size_t kMaxReplyBytes = 4u << 20;

inline constexpr std::string_view kConnectionText = "无法连接Kestrin网服务器，请检查网络后重试";

// Either no HTTP reply was obtained (connection), or a text for the user.
struct ApiError {
  bool connection = false;
  std::string message;  // empty for a connection failure

  static ApiError no_reply() { return {true, {}}; }
  static ApiError text(std::string message) { return {false, std::move(message)}; }
  // What callers show: the connection text, or the message unchanged.
  std::string user_text() const { return connection ? std::string(kConnectionText) : message; }
};

// Sends one request (method "GET" or "POST", a path beginning with "/") to
// the service and returns the `data` of a successful envelope (null when
// absent). The token, when given, goes out as a Bearer token. The endpoints'
// deadline bounds the whole call, the reading of the reply included; a body
// over kMaxReplyBytes is unreadable data.
std::expected<Json, ApiError> api_request(const ServiceEndpoints& endpoints, std::string_view method,
                                          std::string_view path, const std::optional<std::string>& token,
                                          const std::optional<Json>& body);

// The same against service_endpoints().
std::expected<Json, ApiError> api_request(std::string_view method, std::string_view path,
                                          const std::optional<std::string>& token, const std::optional<Json>& body);

// The member `key` of a JSON object; nothing when the value is not an object
// or has no such member (the service's replies are read leniently).
const Json* object_member(const Json& value, std::string_view key);

}  // namespace ks::account
