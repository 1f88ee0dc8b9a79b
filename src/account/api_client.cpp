/*
 * Turns one call to the account service into either the envelope's data or an ApiError whose
 * wording is settled. The request is assembled from the endpoints, sent, parsed under the same
 * deadline and handed to read_envelope, which alone judges success. The short overload fetches the
 * endpoints itself, while a caller that also needs them for something else can pass its own copy.
 * No state is kept between calls.
 */
#include "account/api_client.h"

#include <chrono>

#include "util/http_client.h"
#include "util/url.h"

namespace ks::account {
namespace {

constexpr int kSuccessCode = 20000;

std::expected<Json, ApiError> read_envelope(const Json& body) {
  const Json* code = object_member(body, "code");
  // Only a JSON integer counts: 20000.0 or "20000" is no code at all.
  if (code != nullptr && code->is_number_integer() && *code == kSuccessCode) {
    const Json* data = object_member(body, "data");
    // A success without data is still a success: {"code":20000} yields JSON null, in which
    // object_member then finds nothing.
    return data != nullptr ? *data : Json(nullptr);
  }
  return std::unexpected(ApiError::text(json_text_at(body, {"msg"}).value_or("请求失败")));
}

}  // namespace

// The pointer refers into value, so it is usable only while that Json lives unchanged.
const Json* object_member(const Json& value, std::string_view key) {
  if (!value.is_object()) return nullptr;
  const auto it = value.find(std::string(key));
  return it == value.end() ? nullptr : &*it;
}

std::expected<Json, ApiError> api_request(const ServiceEndpoints& endpoints, std::string_view method,
                                          std::string_view path, const std::optional<std::string>& token,
                                          const std::optional<Json>& body) {
  // Taken before the request is built, so that parsing is measured against the same limit
  // http::send gets.
  const auto deadline = std::chrono::steady_clock::now() + endpoints.deadline;
  http::Request request;
  request.method = std::string(method);
  request.url = trim_trailing_slashes(endpoints.api_base) + std::string(path);
  request.deadline = endpoints.deadline;
  request.ca_file = endpoints.ca_file;
  request.allow_loopback_http = endpoints.allow_loopback_http;
  request.max_body_bytes = kMaxReplyBytes;
  request.headers.emplace_back("Accept", "application/json");
  if (token) request.headers.emplace_back("Authorization", "Bearer " + *token);
  if (body) {
    request.headers.emplace_back("Content-Type", "application/json");
    request.body = to_compact_json(*body);
  }

  const auto reply = http::send(request);
  if (!reply) return std::unexpected(ApiError::no_reply());
  std::optional<Json> parsed;
  // A cut-off body is not parsed at all and ends as unreadable data below.
  if (reply->body_complete) {
    if (auto json = parse_json(reply->body)) parsed = std::move(*json);
  }
  // Reading the reply counts against the deadline like receiving it.
  if (std::chrono::steady_clock::now() > deadline) parsed.reset();
  if (!parsed) {
    // With status 200 the unreadable data is blamed; with 502 the message names the server and the
    // status.
    if (reply->status < 400) return std::unexpected(ApiError::text("服务器返回了无法识别的数据"));
    return std::unexpected(
        ApiError::text("Kestrin网服务器出错（HTTP " + std::to_string(reply->status) + "），请稍后再试"));
  }
  // A parsed body decides alone, whatever the status said.
  return read_envelope(*parsed);
}

std::expected<Json, ApiError> api_request(std::string_view method, std::string_view path,
                                          const std::optional<std::string>& token, const std::optional<Json>& body) {
  return api_request(service_endpoints(), method, path, token, body);
}

}  // namespace ks::account
