#include "util/http_client.h"

#include <curl/curl.h>

#include <memory>
#include <thread>

#include "platform/environment.h"
#include "platform/host_system.h"
#include "util/ascii.h"
#include "util/url.h"

namespace ks::http {
namespace {

void init_curl_once() { [[maybe_unused]] static const CURLcode initialised = curl_global_init(CURL_GLOBAL_DEFAULT); }

struct CurlDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
  void operator()(char* text) const { curl_free(text); }
};
template <class T>
using CurlPtr = std::unique_ptr<T, CurlDeleter>;

std::optional<std::string> url_part(CURLU* url, CURLUPart part) {
  char* raw = nullptr;
  if (curl_url_get(url, part, &raw, 0) != CURLUE_OK) return std::nullopt;
  CurlPtr<char> owned(raw);
  return std::string(raw);
}

struct Target {
  CurlPtr<CURLU> url;  // handed to the transfer as parsed here
  std::string scheme;  // "https", or "http" for this machine
  bool loopback = false;
  // Plain http to a host named as this machine: the address connected to
  // must be a loopback address too.
  bool peer_must_be_loopback = false;
};

// What the URL points at, when it may be used: https, or http to this
// machine when the request allows it. Checked on the parsed URL, so that a
// user part or an odd spelling cannot pass for the loopback host.
std::expected<Target, std::string> check_target(const Request& request) {
  CurlPtr<CURLU> url(curl_url());
  // Any scheme parses, so that one this libcurl was built without is refused
  // below as not https rather than taken for a malformed address.
  if (!url || curl_url_set(url.get(), CURLUPART_URL, request.url.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
    return std::unexpected("地址格式不对，请填写完整的地址，例如 https://api.example.com（malformed URL）");
  const auto scheme = url_part(url.get(), CURLUPART_SCHEME);
  const auto host = url_part(url.get(), CURLUPART_HOST);
  const bool plain_host = !url_part(url.get(), CURLUPART_USER) && !url_part(url.get(), CURLUPART_ZONEID);
  const bool loopback = host == "127.0.0.1" && plain_host;
  const bool this_machine = host && is_loopback_host(*host) && plain_host;
  if (scheme == "https") return Target{std::move(url), "https", loopback};
  if (scheme == "http" && request.allow_http_on_this_machine && this_machine)
    return Target{std::move(url), "http", true, true};
  if (scheme == "http" && request.allow_loopback_http && loopback) return Target{std::move(url), "http", true};
  if (request.allow_http_on_this_machine) {
    return std::unexpected(
        "只能连接 https:// 开头的地址（本机上的服务也可以用 http://localhost 或 http://127.0.0.1），请修改地址"
        "（refused a URL that is neither https:// nor http:// to this machine）");
  }
  return std::unexpected("只能连接 https:// 开头的地址，请把地址改为 https://（refused a URL that is not https://）");
}

bool is_header_safe(std::string_view text) {
  return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

// The proxy settings libcurl would otherwise read with getenv, read here
// through the locked environment so that they cannot race a setenv. The
// loopback address is never reached through a proxy.
void set_proxy(CURL* handle, const Target& target) {
  const auto first_set = [](std::initializer_list<std::string_view> names) -> std::string {
    for (const auto name : names) {
      if (auto value = platform::env_get(name); value && !value->empty()) return *value;
    }
    return {};
  };
  std::string proxy;
  if (!target.loopback) {
    proxy = target.scheme == "https" ? first_set({"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
                                     : first_set({"http_proxy", "all_proxy", "ALL_PROXY"});
  }
  const std::string no_proxy = first_set({"no_proxy", "NO_PROXY"});
  curl_easy_setopt(handle, CURLOPT_PROXY, proxy.c_str());
  curl_easy_setopt(handle, CURLOPT_NOPROXY, no_proxy.c_str());
}

// Appends one header line; false when memory ran out.
bool append_header(CurlPtr<curl_slist>& list, const std::string& line) {
  curl_slist* grown = curl_slist_append(list.get(), line.c_str());
  if (grown == nullptr) return false;
  (void)list.release();  // `grown` is the same list, one line longer
  list.reset(grown);
  return true;
}

struct Transfer {
  const Request* request = nullptr;
  const Target* target = nullptr;
  std::string refused_peer;  // a plain-http peer that was not this machine
  std::string body;
  std::size_t max_body_bytes = 0;
  ReplyHead head;  // the head arriving, or the final one once head_received
  bool head_received = false;
  bool body_too_large = false;
  CURL* handle = nullptr;
};

std::string_view trim_ascii_space(std::string_view text) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t bytes = size * count;
  const std::string_view line(data, bytes);
  // The blank line ends a head; a 1xx head is followed by the real one.
  // With redirects followed, a 3xx head is followed by the next one.
  if (line == "\r\n" || line == "\n") {
    long status = 0;
    curl_easy_getinfo(transfer.handle, CURLINFO_RESPONSE_CODE, &status);
    const bool redirect = transfer.request->follow_redirects && status >= 300 && status < 400;
    if (status < 200 || redirect) return bytes;
    transfer.head_received = true;
    transfer.head.status = status;
    const auto& on_head = transfer.request->on_head;
    return !on_head || on_head(transfer.head) ? bytes : 0;  // 0 aborts the transfer
  }
  if (line.starts_with("HTTP/")) {
    transfer.head = {};
  } else if (const std::size_t colon = line.find(':'); colon != std::string_view::npos) {
    transfer.head.headers.emplace_back(trim_ascii_space(line.substr(0, colon)),
                                       trim_ascii_space(line.substr(colon + 1)));
  }
  return bytes;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t bytes = size * count;
  if (transfer.request->on_body) return transfer.request->on_body(std::string_view(data, bytes)) ? bytes : 0;
  if (transfer.body.size() + bytes > transfer.max_body_bytes) {
    transfer.body_too_large = true;
    return 0;  // aborts the transfer
  }
  transfer.body.append(data, bytes);
  return bytes;
}

int on_progress(void* user, curl_off_t total, curl_off_t received, curl_off_t, curl_off_t) {
  const auto& transfer = *static_cast<Transfer*>(user);
  const bool go_on =
      transfer.request->on_progress(static_cast<std::uint64_t>(received), static_cast<std::uint64_t>(total));
  return go_on ? 0 : 1;
}

// Runs once connected, before the request is sent: plain http to this
// machine goes ahead only when name resolution led to a loopback address.
int on_connected(void* user, char* peer_address, char*, int, int) {
  auto& transfer = *static_cast<Transfer*>(user);
  if (!transfer.target->peer_must_be_loopback || is_loopback_address(peer_address)) return CURL_PREREQFUNC_OK;
  transfer.refused_peer = peer_address;
  return CURL_PREREQFUNC_ABORT;
}

// Every line to send besides the ones libcurl writes itself.
std::expected<CurlPtr<curl_slist>, std::string> header_list(const Request& request) {
  CurlPtr<curl_slist> headers;
  for (const auto& [name, value] : request.headers) {
    if (!is_header_safe(name) || !is_header_safe(value))
      return std::unexpected("请求头里不能有换行，请检查填写的 API Key 等内容（refused a header with a line break）");
    if (!append_header(headers, name + ": " + value)) return std::unexpected("out of memory");
  }
  // Bodies go out at once instead of waiting for "100 Continue".
  if (!append_header(headers, "Expect:")) return std::unexpected("out of memory");
  return headers;
}

void set_options(CURL* h, const Request& request, const Target& target, curl_slist* headers, Transfer& transfer,
                 char* error_text) {
  curl_easy_setopt(h, CURLOPT_CURLU, target.url.get());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, target.scheme.c_str());
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, request.follow_redirects ? 1L : 0L);
  if (request.follow_redirects) {
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, target.scheme.c_str());
  }
  if (request.connect_limit) {
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connect_limit->count()));
  }
  if (request.stall_limit) {
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(request.stall_limit->count()));
  }
  if (request.on_progress) {
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer);
  }
  curl_easy_setopt(h, CURLOPT_PREREQFUNCTION, on_connected);
  curl_easy_setopt(h, CURLOPT_PREREQDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  // Without a CA file, Windows' own root store (the option does nothing on Linux).
  if (request.ca_file) {
    curl_easy_setopt(h, CURLOPT_CAINFO, platform::path_bytes(*request.ca_file).c_str());
  } else {
    curl_easy_setopt(h, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA));
  }
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(request.deadline.count()));
  curl_easy_setopt(h, CURLOPT_USERAGENT, "ks-builder/" KS_VERSION);
  curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  set_proxy(h, target);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_text);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
  if (request.body) {
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body->data());
  }
  if (request.method != (request.body ? "POST" : "GET"))
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
}

// Why no reply came, in the user's words, libcurl's own text after them.
std::string failure_text(CURLcode outcome, std::string_view detail) {
  std::string_view said = "网络请求失败，请检查网络和地址后再试";
  switch (outcome) {
    case CURLE_COULDNT_CONNECT: said = "连不上服务器，请检查地址、端口和网络后再试"; break;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: said = "找不到这个服务器，请检查地址拼写和网络后再试"; break;
    case CURLE_OPERATION_TIMEDOUT: said = "服务器太久没有回应，请检查网络后再试"; break;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
      said = "安全连接（HTTPS）没能建立，可能是证书不受信任或网络被代理拦截，请检查网络和代理后再试";
      break;
    case CURLE_ABORTED_BY_CALLBACK: said = "请求已停止"; break;
    default: break;
  }
  return std::string(said) + "（" + std::string(detail) + "）";
}

// Whether libcurl ended so because the network failed rather than the
// request, the certificate or a callback.
bool is_network_failure(CURLcode outcome) {
  switch (outcome) {
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM: return true;
    default: return false;
  }
}

TransferError transfer_error(CURLcode outcome, const char* error_text) {
  std::string detail = error_text[0] != '\0' ? error_text : curl_easy_strerror(outcome);
  std::string message = failure_text(outcome, detail);
  return TransferError{std::move(message), std::move(detail), is_network_failure(outcome)};
}

// A request refused before anything was sent: the message is all there is to say.
TransferError refused(const std::string& message) { return TransferError{message, message, false}; }

}  // namespace

std::optional<std::string> ReplyHead::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (ascii_lower(key) == ascii_lower(name)) return value;
  }
  return std::nullopt;
}

Reply exchange(const Request& request) {
  init_curl_once();
  const auto target = check_target(request);
  if (!target) return std::unexpected(refused(target.error()));
  const auto headers = header_list(request);
  if (!headers) return std::unexpected(refused(headers.error()));
  CurlPtr<CURL> handle(curl_easy_init());
  if (!handle) return std::unexpected(refused("无法建立网络连接，请重启程序后再试（could not create an HTTP client）"));

  Transfer transfer;
  transfer.request = &request;
  transfer.target = &*target;
  transfer.handle = handle.get();
  transfer.max_body_bytes = request.max_body_bytes;
  char error_text[CURL_ERROR_SIZE] = {};
  set_options(handle.get(), request, *target, headers->get(), transfer, error_text);
  const CURLcode outcome = curl_easy_perform(handle.get());
  if (!transfer.refused_peer.empty()) {
    return std::unexpected(
        refused("这个地址连到的不是本机，只有本机上的服务可以用 http://，其他地址请改用 https://（plain http reached " +
                transfer.refused_peer + ", which is not a loopback address）"));
  }
  if (!transfer.head_received) return std::unexpected(transfer_error(outcome, error_text));
  Response response;
  curl_easy_getinfo(handle.get(), CURLINFO_RESPONSE_CODE, &response.status);
  response.body = std::move(transfer.body);
  response.body_complete = outcome == CURLE_OK && !transfer.body_too_large;
  if (transfer.body_too_large) {
    const std::string detail = "the reply is larger than " + std::to_string(request.max_body_bytes) + " bytes";
    response.broken_off = TransferError{"回复的内容太大（" + detail + "）", detail, false};
  } else if (outcome != CURLE_OK) {
    response.broken_off = transfer_error(outcome, error_text);
  }
  return response;
}

std::expected<Response, std::string> send(const Request& request) {
  auto reply = exchange(request);
  if (!reply) return std::unexpected(std::move(reply.error().message));
  return std::move(*reply);
}

bool is_worth_retrying(const Reply& reply) {
  if (!reply) return reply.error().network;
  switch (reply->status) {
    case 408:
    case 429:
    case 500:
    case 502:
    case 503:
    case 504: return true;
    default: break;
  }
  return reply->broken_off && reply->broken_off->network;
}

std::string failure_detail(const Reply& reply) {
  if (!reply) return reply.error().detail;
  if (reply->status >= 400) return "HTTP " + std::to_string(reply->status);
  return reply->broken_off ? reply->broken_off->detail : std::string();
}

namespace {

// Waits `wait`, asking `stop` now and then; false when it said stop.
bool wait_unless_stopped(std::chrono::milliseconds wait, const std::function<bool()>& stop) {
  const auto until = std::chrono::steady_clock::now() + wait;
  while (true) {
    if (stop && stop()) return false;
    const auto now = std::chrono::steady_clock::now();
    if (now >= until) return true;
    std::this_thread::sleep_for(
        std::min<std::chrono::steady_clock::duration>(until - now, std::chrono::milliseconds(20)));
  }
}

}  // namespace

Reply exchange_with_retries(Request& request, const Retries& retries) {
  Reply reply = exchange(request);
  auto wait = retries.first_wait;
  for (int retry = 1; retry <= retries.count && is_worth_retrying(reply); ++retry, wait *= 2) {
    if (retries.on_retry) retries.on_retry(retry, failure_detail(reply));
    if (!wait_unless_stopped(wait, retries.stop)) break;
    reply = exchange(request);
  }
  return reply;
}

}  // namespace ks::http
