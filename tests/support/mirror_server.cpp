#include "support/mirror_server.h"

#include <httplib.h>

#include <atomic>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace ks::test {

namespace fs = std::filesystem;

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
  enum class Break { stall, cut };
  std::map<std::string, Break> breaks;
  std::vector<std::string> requested;

  // The file a path names: below the root only, a folder's index.html.
  std::optional<std::string> file_for(const std::string& path) const {
    if (path.find("..") != std::string::npos) return std::nullopt;
    fs::path file = root / path.substr(1);
    std::error_code error;
    if (fs::is_directory(file, error)) file /= "index.html";
    if (!fs::is_regular_file(file, error)) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }

  void answer(const httplib::Request& request, httplib::Response& response) {
    std::unique_lock lock(mutex);
    requested.push_back(request.path);
    if (auto failure = failures.find(request.path); failure != failures.end()) {
      response.status = failure->second;
      return;
    }
    if (auto redirect = redirects.find(request.path); redirect != redirects.end()) {
      response.set_redirect(redirect->second, 302);
      return;
    }
    const auto broken = breaks.find(request.path);
    const std::optional<Break> interruption =
        broken == breaks.end() ? std::nullopt : std::optional<Break>(broken->second);
    lock.unlock();
    auto body = file_for(request.path);
    if (!body) {
      response.status = 404;
      return;
    }
    if (!interruption) {
      response.set_content(*body, "application/octet-stream");
      return;
    }
    auto shared = std::make_shared<std::string>(std::move(*body));
    response.set_content_provider(shared->size(), "application/octet-stream",
                                  [this, shared, interruption](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                    if (offset == 0) return sink.write(shared->data(), shared->size() / 2);
                                    if (interruption == Break::cut) return false;
                                    while (!stopping && sink.is_writable()) {
                                      std::this_thread::sleep_for(std::chrono::milliseconds(20));
                                    }
                                    return false;
                                  });
  }
};

MirrorServer::MirrorServer(fs::path root) : state_(std::make_unique<State>()) {
  state_->root = std::move(root);
  auto& server = state_->server;
  server.Get(".*", [state = state_.get()](const httplib::Request& request, httplib::Response& response) {
    state->answer(request, response);
  });
  state_->port = server.bind_to_any_port("127.0.0.1");
  if (state_->port <= 0) throw std::runtime_error("the test mirror server could not listen");
  state_->listener = std::thread([&server, state = state_.get()] {
    server.listen_after_bind();
    state->listener_ended = true;
  });
  while (!server.is_running() && !state_->listener_ended) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

MirrorServer::~MirrorServer() {
  state_->stopping = true;
  state_->server.stop();
  state_->listener.join();
}

std::string MirrorServer::base_url() const { return "http://127.0.0.1:" + std::to_string(state_->port); }
const fs::path& MirrorServer::root() const { return state_->root; }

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
  state_->breaks[path] = State::Break::stall;
}

void MirrorServer::cut(const std::string& path) {
  std::lock_guard lock(state_->mutex);
  state_->breaks[path] = State::Break::cut;
}

std::vector<std::string> MirrorServer::requested_paths() const {
  std::lock_guard lock(state_->mutex);
  return state_->requested;
}

void MirrorServer::use_for_downloads(ScopedEnv& env) const {
  for (const char* name :
       {"KS_JDK_MIRROR", "KS_JDK_API", "KS_ANDROID_REPOSITORY", "KS_FLUTTER_STORAGE_MIRROR", "KS_PUB_MIRROR"}) {
    env.set(name, base_url());
  }
}

}  // namespace ks::test
