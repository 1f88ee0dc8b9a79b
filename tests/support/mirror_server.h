#pragma once
// A local stand-in for every download mirror and vendor address of the
// environment installers: a real HTTP server on 127.0.0.1 serving the files
// of one folder at their relative paths (a folder's "index.html" for the
// folder), a single range of a file where a request asks for one, with
// scripted faults per path: any status, a redirect, a body that stalls half
// way, a connection dropped after some bytes, range requests ignored. It
// records every path asked for, with the range asked for.
//
// The end-to-end tests run it as the program ks-test-mirror-server ROOT,
// which prints {"port":…,"baseUrl":…} when ready.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/scoped_env.h"

namespace ks::test {

struct MirrorRequest {
  std::string path;
  std::string range;  // the Range header, empty without one
};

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
  // Sends the head and `bytes` bytes of the reply to `path`, then closes the
  // connection: in the first reply only, or in every reply (a reply that
  // holds no more than `bytes` still arrives whole).
  enum class Drops { once, always };
  void drop(const std::string& path, std::size_t bytes, Drops drops);
  // Answers a range request for `path` with the whole file, as a server
  // without range support does.
  void ignore_ranges(const std::string& path);

  std::vector<std::string> requested_paths() const;
  std::vector<MirrorRequest> requests() const;

  // Points every built-in download address of the program at this server.
  void use_for_downloads(ScopedEnv& env) const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace ks::test
