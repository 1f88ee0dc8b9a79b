#pragma once
// A local stand-in for every download mirror and vendor address of the
// environment installers: a real HTTP server on 127.0.0.1 serving the files
// of one folder at their relative paths (a folder's "index.html" for the
// folder), with scripted faults per path: any status, a redirect, or a body
// that stalls half way. It records every path asked for.
//
// The end-to-end tests run it as the program ks-test-mirror-server ROOT,
// which prints {"port":…,"baseUrl":…} when ready.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/scoped_env.h"

namespace ks::test {

class MirrorServer {
 public:
  explicit MirrorServer(std::filesystem::path root);
  ~MirrorServer();
  MirrorServer(const MirrorServer&) = delete;
  MirrorServer& operator=(const MirrorServer&) = delete;

  std::string base_url() const;  // http://127.0.0.1:PORT
  const std::filesystem::path& root() const;

  // Replies to `path` with this status and an empty body from now on.
  void fail(const std::string& path, int status);
  // Replies to `path` with a 302 to `to` (a path on this server).
  void redirect(const std::string& path, const std::string& to);
  // Sends the head and the first half of the file at `path`, then nothing
  // until the client gives up or the server stops.
  void stall(const std::string& path);
  // Sends the head and the first half of the file at `path`, then closes
  // the connection.
  void cut(const std::string& path);

  std::vector<std::string> requested_paths() const;

  // Points every built-in download address of the program at this server.
  void use_for_downloads(ScopedEnv& env) const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace ks::test
