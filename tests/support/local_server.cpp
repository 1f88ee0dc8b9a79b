/*
 * Runs an HTTP or HTTPS server on a thread of its own and decides who answers each request.
 * Control paths go to control(); any other request is recorded, then answered by the oldest
 * scripted reply or, when none is queued, by the serve hook. Test threads and server threads meet
 * in State, whose mutex guards the recorded requests, the script queue and the release flag.
 * UnansweredPort stands apart from this and uses bare sockets to give an address where no reply
 * ever comes.
 */
#include "support/local_server.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "platform/host_system.h"

#ifndef _WIN32
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace ks::test {
namespace {

// A stalled reply waits at most this long for the test to let it go, so that
// a forgotten release cannot hang a test run.
constexpr auto kLongestStall = std::chrono::seconds(120);

constexpr std::string_view kControlPrefix = "/__control/";

bool equal_without_case(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) { return std::tolower(x) == std::tolower(y); });
}

// Unknown text, a misspelled stall included, means no stall.
ScriptedReply::Stall stall_from_text(const std::string& text) {
  if (text == "before_head") return ScriptedReply::Stall::before_head;
  if (text == "during_body") return ScriptedReply::Stall::during_body;
  return ScriptedReply::Stall::none;
}

}  // namespace

// Gives the first match when a header was sent more than once; "content-type" finds
// "Content-Type".
std::optional<std::string> RecordedRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (equal_without_case(key, name)) return value;
  }
  return std::nullopt;
}

// The constructor fills in hooks, server, port and https before the listener thread starts, so
// handlers read them without the mutex. The members declared after the mutex need it.
struct LocalServer::State {
  LocalServerHooks hooks;
  std::unique_ptr<httplib::Server> server;
  std::thread listener;
  // Atomic because the listener thread sets it while the constructor polls it without the mutex.
  std::atomic<bool> listener_ended = false;
  int port = 0;
  bool https = false;

  mutable std::mutex mutex;
  std::condition_variable released_changed;
  bool released = false;
  std::vector<RecordedRequest> requests;
  std::deque<ScriptedReply> scripted;

  void handle(const httplib::Request& request, httplib::Response& response);
  void control(const httplib::Request& request, httplib::Response& response);
  void play(ScriptedReply reply, httplib::Response& response);
  void wait_for_release();
  Json requests_json() const;
};

// Control requests leave before the recording step, so they neither show up in requests() nor use
// up a scripted reply.
void LocalServer::State::handle(const httplib::Request& request, httplib::Response& response) {
  if (request.path.starts_with(kControlPrefix)) {
    control(request, response);
    return;
  }
  std::optional<ScriptedReply> scripted_reply;
  {
    // Recording and taking a script are one step under the lock, so requests that arrive together
    // get their replies in the order they are recorded. The lock ends before play(), which may
    // lock the same mutex again in wait_for_release().
    std::lock_guard lock(mutex);
    RecordedRequest recorded{request.method, request.target, {}, request.body};
    for (const auto& [name, value] : request.headers) recorded.headers.emplace_back(name, value);
    requests.push_back(std::move(recorded));
    if (!scripted.empty()) {
      scripted_reply = std::move(scripted.front());
      scripted.pop_front();
    }
  }
  if (scripted_reply) {
    play(std::move(*scripted_reply), response);
  } else {
    hooks.serve(request, response);
  }
}

void LocalServer::State::play(ScriptedReply scripted_reply, httplib::Response& response) {
  // The library sends the head only after the handler returns, so waiting here holds back
  // everything. The scripted status, headers and body are not used for this stall, even once it is
  // released.
  if (scripted_reply.stall == ScriptedReply::Stall::before_head) {
    wait_for_release();
    return;
  }
  response.status = scripted_reply.status;
  for (const auto& [name, value] : scripted_reply.headers) response.set_header(name, value);
  if (scripted_reply.stall == ScriptedReply::Stall::none) {
    response.set_content(scripted_reply.body, scripted_reply.content_type);
    return;
  }
  // Announce more than is sent, send what there is, then go quiet.
  const auto body = std::make_shared<std::string>(std::move(scripted_reply.body));
  // A body of 10 bytes is announced as 1034. The provider sends the 10 bytes on its first call,
  // waits, then returns false, which breaks the reply off short of the announced length. It runs
  // after play() has returned, hence the shared body.
  response.set_content_provider(body->size() + 1024, scripted_reply.content_type,
                                [this, body](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                  if (offset == 0 && !body->empty()) sink.write(body->data(), body->size());
                                  wait_for_release();
                                  return false;
                                });
}

void LocalServer::State::wait_for_release() {
  std::unique_lock lock(mutex);
  // The flag never goes back to false, so a stall that begins after the release returns at once.
  // Running out of time looks the same to the callers as a release.
  released_changed.wait_for(lock, kLongestStall, [this] { return released; });
}

// Takes no lock itself: the caller must hold the mutex.
Json LocalServer::State::requests_json() const {
  Json answer = Json::array();
  for (const auto& recorded : requests) {
    Json headers = Json::object();
    // A repeated header keeps only its last value here, while requests() keeps them all.
    for (const auto& [name, value] : recorded.headers) headers[name] = value;
    answer.push_back(
        {{"method", recorded.method}, {"target", recorded.target}, {"headers", headers}, {"body", recorded.body}});
  }
  return answer;
}

void LocalServer::State::control(const httplib::Request& request, httplib::Response& response) {
  const std::string what = request.path.substr(kControlPrefix.size());
  // An empty or unreadable body counts as an empty object, so "reply" without one queues a status
  // 200 with an empty JSON-typed body.
  const Json body = request.body.empty() ? Json::object() : parse_json(request.body).value_or(Json::object());
  Json answer = nullptr;
  if (what == "reply") {
    ScriptedReply scripted_reply{body.value("status", 200), body.value("body", std::string()),
                                 body.value("contentType", "application/json")};
    const Json headers = body.value("headers", Json::object());
    for (const auto& [name, value] : headers.items())
      scripted_reply.headers.emplace_back(name, value.get<std::string>());
    scripted_reply.stall = stall_from_text(body.value("stall", std::string()));
    std::lock_guard lock(mutex);
    scripted.push_back(std::move(scripted_reply));
  } else if (what == "requests") {
    std::lock_guard lock(mutex);
    answer = requests_json();
  } else if (!hooks.control || !hooks.control(what, body, answer)) {
    // Reached when there is no control hook or the hook returned false for this name. The hook is
    // called without the mutex held and has to guard its own state.
    response.status = 404;
    return;
  }
  // Controls that leave `answer` alone reply with the JSON text null.
  response.set_content(to_compact_json(answer), "application/json");
}

LocalServer::LocalServer(LocalServerHooks hooks, std::optional<TestCertificates> tls)
    : state_(std::make_shared<State>()) {
  state_->hooks = std::move(hooks);
#ifdef SIGPIPE
  // A client that gave up leaves the server writing into a closed socket.
  std::signal(SIGPIPE, SIG_IGN);
#endif
  if (tls) {
    state_->server = std::make_unique<httplib::SSLServer>(platform::path_bytes(tls->cert_file).c_str(),
                                                          platform::path_bytes(tls->key_file).c_str());
    state_->https = true;
  } else {
    state_->server = std::make_unique<httplib::Server>();
  }
  httplib::Server& server = *state_->server;
  // An SSLServer whose certificate or key did not load shows up as invalid here.
  if (!server.is_valid()) throw std::runtime_error("the local test service could not be set up");
  // One request per connection, so that stopping never waits on an idle client.
  server.set_keep_alive_max_count(1);
  // A raw pointer, since the server belongs to State: a shared_ptr kept in its handlers would form
  // a cycle and State would never be freed. The destructor joins the listener before State goes.
  const auto handler = [state = state_.get()](const httplib::Request& request, httplib::Response& response) {
    state->handle(request, response);
  };
  // A method with no handler here, such as PATCH, gets the library's own error reply and is not
  // recorded.
  server.Get(".*", handler).Post(".*", handler).Put(".*", handler).Delete(".*", handler);
  state_->port = server.bind_to_any_port("127.0.0.1");
  if (state_->port <= 0) throw std::runtime_error("the local test service could not listen");
  // The thread starts after the last throw in this constructor, because destroying a State with a
  // joinable thread would end the program.
  state_->listener = std::thread([&server, state = state_.get()] {
    server.listen_after_bind();
    // Ends the constructor's wait below even when listening fails at once and the server never
    // counts as running.
    state->listener_ended = true;
  });
  // stop() is ignored by a server that is not running yet, so the destructor
  // could otherwise wait forever on a listener that started late.
  while (!server.is_running() && !state_->listener_ended) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

LocalServer::~LocalServer() {
  // Comes first because the listener ends only after its running handlers do; a stalled one would
  // hold up join() for as long as 120 seconds.
  release_stalls();
  state_->server->stop();
  state_->listener.join();
}

int LocalServer::port() const { return state_->port; }

std::string LocalServer::base_url() const {
  return (state_->https ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(state_->port);
}

std::vector<RecordedRequest> LocalServer::requests() const {
  std::lock_guard lock(state_->mutex);
  return state_->requests;
}

void LocalServer::push_reply(ScriptedReply reply) {
  std::lock_guard lock(state_->mutex);
  state_->scripted.push_back(std::move(reply));
}

void LocalServer::release_stalls() {
  {
    std::lock_guard lock(state_->mutex);
    // Set under the mutex, so that a waiter between checking the flag and going to sleep cannot
    // miss the notification.
    state_->released = true;
  }
  state_->released_changed.notify_all();
}

namespace {

#ifdef _WIN32
using Socket = SOCKET;  // Winsock is started by the HTTP library
constexpr Socket kNoSocket = INVALID_SOCKET;
void close_socket(Socket socket) { closesocket(socket); }
#else
using Socket = int;
constexpr Socket kNoSocket = -1;
void close_socket(Socket socket) { ::close(socket); }
#endif

sockaddr_in loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  return address;
}

// A socket bound to a free port of 127.0.0.1, and that port.
std::pair<Socket, int> bound_socket() {
  const Socket socket = ::socket(AF_INET, SOCK_STREAM, 0);
  // Port 0 asks the system for a free port; getsockname then writes the chosen one into `address`.
  sockaddr_in address = loopback(0);
  socklen_t size = sizeof address;
  if (socket == kNoSocket || ::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    throw std::runtime_error("the unanswered port could not be set up");
  }
  return {socket, ntohs(address.sin_port)};
}

}  // namespace

// Owns both sockets. It is a complete member before the constructor's body runs, so a throw there
// still closes whatever has been stored in it.
struct UnansweredPort::Sockets {
  Socket listener = kNoSocket;
  Socket waiting = kNoSocket;  // the one connection the full queue holds
  ~Sockets() {
    for (const Socket socket : {waiting, listener}) {
      if (socket != kNoSocket) close_socket(socket);
    }
  }
};

UnansweredPort::UnansweredPort(Kind kind) : sockets_(std::make_unique<Sockets>()) {
  auto [socket, port] = bound_socket();
  port_ = port;
  if (kind == Kind::refusing) {
    close_socket(socket);  // the port stays free: nothing listens there
    return;
  }
  sockets_->listener = socket;
  // A queue of no length still holds one connection; once that one waits in
  // it, the queue is full.
  if (::listen(socket, 0) != 0) throw std::runtime_error("the unanswered port could not listen");
  // The system completes this connection by itself, so connect() returns although nothing ever
  // calls accept().
  sockets_->waiting = ::socket(AF_INET, SOCK_STREAM, 0);
  const sockaddr_in address = loopback(port_);
  if (sockets_->waiting == kNoSocket ||
      ::connect(sockets_->waiting, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    throw std::runtime_error("the unanswered port's queue could not be filled");
  }
}

UnansweredPort::~UnansweredPort() = default;

std::string UnansweredPort::base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

}  // namespace ks::test
