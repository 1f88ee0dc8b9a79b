#pragma once
// One HTTPS exchange with a web service. Every call builds its own client:
// nothing (connection, cookie, session) is shared between requests.
//
// The client is made for requests that may carry a secret: redirects are
// never followed (unless a request without a secret asks for it), certificates
// are always verified, and a URL that is not https:// is refused before
// anything is sent (plain http only where the request allows it: to a service
// on this machine for the AI client, to 127.0.0.1 for test set-ups).
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ks::http {

// Whether this build lets requests reach the local test services over plain
// http on 127.0.0.1: builds with test hooks (KS_TEST_HOOKS) do, a release
// build never does. The account client and the installers take their
// Request::allow_loopback_http from here; the AI client allows http to this
// machine in every build (Request::allow_http_on_this_machine).
inline constexpr bool kLoopbackHttpForTests =
#ifdef KS_TEST_HOOKS
    true;
#else
    false;
#endif

// The head of a reply, as it arrived.
struct ReplyHead {
  long status = 0;
  std::vector<std::pair<std::string, std::string>> headers;  // name, value (white space trimmed)

  // The value of the first header of this name (compared without case).
  std::optional<std::string> header(std::string_view name) const;
};

struct Request {
  std::string method = "GET";
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;  // name, value
  std::optional<std::string> body;
  // Covers the whole exchange: name resolution, connection, TLS, sending and
  // receiving the head and the body.
  std::chrono::milliseconds deadline{12'000};
  // Trust only the certificates of this file instead of the system's roots.
  std::optional<std::filesystem::path> ca_file;
  // Accept http://127.0.0.1 URLs (the local services of tests): only ever
  // kLoopbackHttpForTests, or false.
  bool allow_loopback_http = false;
  // Accept http:// URLs to a service on this machine: the host written as
  // "localhost", an address of 127.0.0.0/8 or [::1] (is_loopback_host), and
  // the address connected to, after name resolution, a loopback address
  // before anything is sent. Never through a proxy. Any other host stays
  // https only, whatever resolves to where.
  bool allow_http_on_this_machine = false;
  // Follow redirects, to https:// addresses only (or the loopback address
  // where allowed). Only for requests that carry no secret.
  bool follow_redirects = false;
  // Ends the transfer when fewer than one byte a second arrived for this long.
  std::optional<std::chrono::seconds> stall_limit;
  // Ends the transfer when no connection is made within this time (name
  // resolution and the TLS handshake included).
  std::optional<std::chrono::milliseconds> connect_limit;
  // Called when the final reply's head has arrived, before any of its body;
  // returning false ends the transfer there (the reply is still returned,
  // with body_complete false).
  std::function<bool(const ReplyHead& head)> on_head;
  // Streaming: each piece of the final reply's body goes here instead of into
  // Response::body; returning false aborts the transfer.
  std::function<bool(std::string_view piece)> on_body;
  // Called now and then with the bytes received and the announced total (0
  // when unknown); returning false aborts the transfer.
  std::function<bool(std::uint64_t received, std::uint64_t total)> on_progress;
  // A longer body is treated as one that broke off (body_complete false),
  // and the transfer stops there: the whole body is held in memory.
  std::size_t max_body_bytes = 64u << 20;
};

// Why a transfer ended before its reply was whole.
struct TransferError {
  // Said in Chinese with what to do, libcurl's own text after it in
  // full-width parentheses ("连不上服务器，请检查地址、端口和网络后再试（Failed
  // to connect to …）").
  std::string message;
  std::string detail;  // libcurl's own text alone (the message, for a request refused before sending)
  // The network failed: the connection was refused, timed out or dropped, the
  // name did not resolve, the server fell silent. Another try may succeed.
  bool network = false;
};

struct Response {
  long status = 0;
  std::string body;
  // False when the transfer broke off after the head arrived (the deadline
  // passing during the body included); `body` then holds what came, and
  // `broken_off` says why.
  bool body_complete = true;
  std::optional<TransferError> broken_off;
};

using Reply = std::expected<Response, TransferError>;

// The reply, or why none was obtained: the URL was refused, or resolving,
// connecting, TLS, sending or the deadline failed before the reply's head
// arrived.
Reply exchange(const Request& request);

// exchange, with the reason as its message alone.
std::expected<Response, std::string> send(const Request& request);

// How often an exchange is tried again after the network failed, and how
// long to wait before the first retry (doubled before each next one).
struct Retries {
  int count = 0;
  std::chrono::milliseconds first_wait{1000};
  // Told before each wait which retry comes (1, 2, …) and why the last try
  // failed (failure_detail); may change the request for the next try.
  std::function<void(int retry, const std::string& reason)> on_retry;
  // Asked during a wait: true ends the wait and the retries at once.
  std::function<bool()> stop;
};

// Whether a reply may come out whole when asked again: the network failed
// before or during it, or the server said it is briefly unable to answer
// (408, 429, 500, 502, 503, 504).
bool is_worth_retrying(const Reply& reply);

// Why the exchange failed: libcurl's own text when no reply came or its body
// broke off, "HTTP " and the status for an error status, empty for a whole
// reply.
std::string failure_detail(const Reply& reply);

// exchange, tried again while the reply is worth retrying and retries are
// left; the last reply (a retry's wait ended by `stop`: the one before it).
Reply exchange_with_retries(Request& request, const Retries& retries);

}  // namespace ks::http
