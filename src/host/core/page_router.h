#pragma once
// The host's side of the bridge between page and core, the same for every
// window toolkit: the key that marks the page's messages, the origin of the
// host's own pages, the routing of the page's calls (a command, a dialog, the
// opener) and their replies, the events and drops sent back through the page
// channel, and the rule for where the view may navigate.
// Threads: everything on the window's thread but `emit` and the commands'
// replies, which come from any thread.
// Texts of a refused call (its reply): command_not_found_text, "unknown host
// call TYPE", the dialogs' and the opener's own.
#include <atomic>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "command/command_table.h"
#include "core/dialogs.h"
#include "core/host_options.h"
#include "core/opener.h"
#include "core/page_channel.h"

namespace ks::host {

enum class Navigation { show, refuse };

class PageRouter {
 public:
  PageRouter(const HostOptions& options, NativeDialog native_dialog);

  // Before the first page loads: the pages' origin ("scheme://host[:port]"),
  // where calls go and how answers reach the page.
  void start(std::string own_origin, const CommandDispatcher& dispatcher, PageChannel& channel);
  // The window is gone: events and late answers are dropped from now on.
  void stop() { channel_.store(nullptr); }

  const std::string& own_origin() const { return own_origin_; }
  bool is_own_page(std::string_view url) const;

  // The key (random per run) that starts every message the router answers;
  // the bridge script hands it to the page.
  const std::string& message_key() const { return message_key_; }
  // The script that defines window.__KS__ in the host's pages: the bridge
  // called with `transport` (a JavaScript expression), the origin and the
  // message key. The key is the script's last JSON string.
  std::string bridge_script(std::string_view transport) const;

  // One message of the page shown at `page_url`: the key, then a JSON object
  // {type: "invoke"|"dialog"|"opener", …, id} whose answer goes back as a
  // reply. A drop message (key + {"type":"drop"}) sends the paths
  // `dropped_paths` reads, where the web view has the dropped files. Any
  // other page, a message without the key or a bad one gets no answer.
  using DroppedPaths = std::function<std::vector<std::string>()>;
  void receive(std::string_view page_url, std::string_view text, const DroppedPaths& dropped_paths = nullptr);

  void emit(std::string_view event, const Json& payload) noexcept;
  void post_drop(const std::vector<std::string>& paths);

  // Whether the view may go to `url`: only the host's own pages, never in a
  // new window. A refused link the person followed goes to the system's
  // handler when the opener allows its URL.
  Navigation navigate(std::string_view url, bool new_window, bool user_initiated);

 private:
  void handle_call(const Json& message);
  void post(std::string item_json);
  void post_reply(const Json& id, bool ok, const std::string& value_json);
  void post_host_reply(const Json& id, const std::expected<Json, std::string>& outcome);

  Dialogs dialogs_;
  Opener opener_;
  // Starts every message of the bridge in the main frame; other frames see
  // the transport but not the key (random per run).
  const std::string message_key_;
  std::string own_origin_;
  const CommandDispatcher* dispatcher_ = nullptr;
  std::atomic<PageChannel*> channel_{nullptr};
};

}  // namespace ks::host
