/*
 * Serves a folder over HTTP and breaks chosen replies on request. The public methods file faults
 * under a path in the shared state; the handler, on the server library's threads, records each
 * request, looks up the faults for its path and picks a way to send the file. One mutex guards the
 * fault tables and the record, and is released before the file is read. Bodies are sent by
 * callbacks that run after the handler has returned, so they own what they send.
 */
#include "support/mirror_server.h"

#include <httplib.h>

#include <atomic>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace ks::test {

namespace fs = std::filesystem;

// `mutex` guards the members declared after it, from `failures` to `requested`. `root` and `port`
// are set before the listener thread starts and stay unchanged, so they are read without it.
struct MirrorServer::State {
  fs::path root;
  httplib::Server server;
  std::thread listener;
  std::atomic<bool> listener_ended = false;
  std::atomic<bool> stopping = false;
  int port = 0;

  mutable std::mutex mutex;
  std::map<std::string, int> failures;
  std::map<std::string, std::string> redirects;
  std::set<std::string> stalls;
  struct Drop {
    std::size_t bytes;
    Drops drops;
  };
  std::map<std::string, Drop> drops;
  std::set<std::string> whole_only;
  std::vector<MirrorRequest> requested;

  // The file a path names: below the root only, a folder's index.html.
  std::optional<std::string> file_for(const std::string& path) const {
    // Refuses any path containing two dots in a row, even inside a name such as "a..b".
    if (path.find("..") != std::string::npos) return std::nullopt;
    // The leading slash has to go: joining an absolute path would replace `root` instead of
    // extending it. "/jdk/a.zip" becomes jdk/a.zip below the root.
    fs::path file = root / path.substr(1);
    std::error_code error;
    if (fs::is_directory(file, error)) file /= "index.html";
    if (!fs::is_regular_file(file, error)) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }

  // How the reply to a file goes: whole, or broken as the test asked.
  struct Plan {
    bool stall = false;
    std::optional<std::size_t> drop_after;
    bool whole_only = false;
  };

  // The caller must hold `mutex`. A drop meant for one reply is erased as soon as it is planned,
  // so a second request arriving during the first already gets the whole file.
  Plan plan_for(const std::string& path) {
    Plan plan{stalls.contains(path), std::nullopt, whole_only.contains(path)};
    if (auto drop = drops.find(path); drop != drops.end()) {
      plan.drop_after = drop->second.bytes;
      if (drop->second.drops == Drops::once) drops.erase(drop);
    }
    return plan;
  }

  // Recording comes first, so requests that end in a fault or a 404 are listed too. A scripted
  // status wins over a redirect, and both win over the faults that need the file; among those a
  // stall comes first, and ignored ranges can be combined with a drop.
  void answer(const httplib::Request& request, httplib::Response& response) {
    std::unique_lock lock(mutex);
    requested.push_back({request.path, request.get_header_value("Range")});
    if (auto failure = failures.find(request.path); failure != failures.end()) {
      response.status = failure->second;
      return;
    }
    if (auto redirect = redirects.find(request.path); redirect != redirects.end()) {
      response.set_redirect(redirect->second, 302);
      return;
    }
    const Plan plan = plan_for(request.path);
    lock.unlock();
    auto body = file_for(request.path);
    if (!body) {
      response.status = 404;
      return;
    }
    if (plan.stall) {
      stall_half_way(std::move(*body), response);
    } else if (plan.whole_only) {
      send_whole(std::move(*body), plan.drop_after, response);
    } else if (plan.drop_after) {
      send_range(std::move(*body), *plan.drop_after, response);
    } else {
      response.set_content(*body, "application/octet-stream");  // a range asked for is cut out of it
    }
  }

  // The head and the first half of the file, then nothing until the client
  // gives up or the server stops.
  void stall_half_way(std::string body, httplib::Response& response) {
    auto shared = std::make_shared<std::string>(std::move(body));
    response.set_content_provider(shared->size(), "application/octet-stream",
                                  [this, shared](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                    // The full size is announced but only half is written: for 10
                                    // bytes the first call sends 5, and the next arrives with
                                    // offset 5 and waits.
                                    if (offset == 0) return sink.write(shared->data(), shared->size() / 2);
                                    // Looks every 20 ms for a stop or a departed client, so a
                                    // stalled reply cannot hold up the destructor for long.
                                    while (!stopping && sink.is_writable()) {
                                      std::this_thread::sleep_for(std::chrono::milliseconds(20));
                                    }
                                    return false;
                                  });
  }

  // The file or the range asked for, the connection closed once `drop_after`
  // bytes of it are sent.
  static void send_range(std::string body, std::size_t drop_after, httplib::Response& response) {
    auto shared = std::make_shared<std::string>(std::move(body));
    // Bytes sent are counted apart from `offset`, which is a position in the file. For a range
    // starting at 500 with `drop_after` 100, the first call sends bytes 500 to 599 and the next
    // returns false, which closes the connection. The counter sits behind a pointer so that copies
    // of the callback share it.
    auto sent = std::make_shared<std::size_t>(0);
    response.set_content_provider(
        shared->size(), "application/octet-stream",
        [shared, sent, drop_after](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
          if (*sent >= drop_after) return false;
          const std::size_t piece = std::min(length, drop_after - *sent);
          *sent += piece;
          return sink.write(shared->data() + offset, piece);
        });
  }

  // The whole file whatever range was asked for (a length-less reply, which
  // the server library leaves uncut), dropped after `drop_after` bytes.
  static void send_whole(std::string body, std::optional<std::size_t> drop_after, httplib::Response& response) {
    auto shared = std::make_shared<std::string>(std::move(body));
    // Set explicitly so that a request with a Range header is answered with 200 and not 206.
    response.status = 200;
    response.set_chunked_content_provider(
        "application/octet-stream", [shared, drop_after](std::size_t offset, httplib::DataSink& sink) {
          // Without a drop the end is the file's size. With 1000 bytes and a drop at 300, the
          // second call finds offset 300 short of the size and aborts; with 200 bytes the end is
          // 200 and the reply finishes normally.
          const std::size_t end = std::min(shared->size(), drop_after.value_or(SIZE_MAX));
          if (offset >= end) {
            if (end < shared->size()) return false;
            sink.done();
            return true;
          }
          return sink.write(shared->data() + offset, end - offset);
        });
  }
};

MirrorServer::MirrorServer(fs::path root) : state_(std::make_unique<State>()) {
  state_->root = std::move(root);
  auto& server = state_->server;
  server.Get(".*", [state = state_.get()](const httplib::Request& request, httplib::Response& response) {
    state->answer(request, response);
  });
  // Binding before the thread starts makes the port known by the time base_url() can be called.
  state_->port = server.bind_to_any_port("127.0.0.1");
  if (state_->port <= 0) throw std::runtime_error("the test mirror server could not listen");
  state_->listener = std::thread([&server, state = state_.get()] {
    server.listen_after_bind();
    // Lets the constructor's wait end even if listening stops before the server was ever seen
    // running.
    state->listener_ended = true;
  });
  while (!server.is_running() && !state_->listener_ended) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

MirrorServer::~MirrorServer() {
  // Set before the stop so that stalled callbacks leave their loop. The join then ensures that no
  // thread still uses the state when it is freed.
  state_->stopping = true;
  state_->server.stop();
  state_->listener.join();
}

std::string MirrorServer::base_url() const { return "http://127.0.0.1:" + std::to_string(state_->port); }
const fs::path& MirrorServer::root() const { return state_->root; }

// Faults are matched against the request's path exactly, with its leading slash and without a
// query. A second call for the same path replaces the status.
void MirrorServer::fail(const std::string& path, int status) {
  std::lock_guard lock(state_->mutex);
  state_->failures[path] = status;
}

void MirrorServer::redirect(const std::string& path, const std::string& to) {
  std::lock_guard lock(state_->mutex);
  state_->redirects[path] = to;
}

void MirrorServer::stall(const std::string& path) {
  std::lock_guard lock(state_->mutex);
  state_->stalls.insert(path);
}

// Replaces an earlier drop for the path, and arms a single drop again after it was used up.
void MirrorServer::drop(const std::string& path, std::size_t bytes, Drops drops) {
  std::lock_guard lock(state_->mutex);
  state_->drops[path] = {bytes, drops};
}

void MirrorServer::ignore_ranges(const std::string& path) {
  std::lock_guard lock(state_->mutex);
  state_->whole_only.insert(path);
}

std::vector<std::string> MirrorServer::requested_paths() const {
  std::lock_guard lock(state_->mutex);
  std::vector<std::string> paths;
  for (const MirrorRequest& request : state_->requested) paths.push_back(request.path);
  return paths;
}

std::vector<MirrorRequest> MirrorServer::requests() const {
  std::lock_guard lock(state_->mutex);
  return state_->requested;
}

// All five variables get the same address, so files meant for different sources share one root and
// are told apart by their paths alone.
void MirrorServer::use_for_downloads(ScopedEnv& env) const {
  for (const char* name :
       {"KS_JDK_MIRROR", "KS_JDK_API", "KS_ANDROID_REPOSITORY", "KS_FLUTTER_STORAGE_MIRROR", "KS_PUB_MIRROR"}) {
    env.set(name, base_url());
  }
}

}  // namespace ks::test
