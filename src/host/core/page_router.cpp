#include "core/page_router.h"

#include <cstdio>
#include <random>

#include "app/app_context.h"
#include "core/bridge_script.h"
#include "util/url.h"

namespace ks::host {
namespace {

// A key no page can guess, for the bridge's messages (hex of 128 random bits).
std::string random_message_key() {
  std::random_device random;
  std::string key;
  for (int part = 0; part < 4; ++part) {
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08x", static_cast<unsigned>(random()));
    key += hex;
  }
  return key;
}

}  // namespace

PageRouter::PageRouter(const HostOptions& options, NativeDialog native_dialog)
    : dialogs_(options.dialog_answers, options.dialog_log, std::move(native_dialog)),
      opener_(options.opener_log),
      message_key_(random_message_key()) {}

void PageRouter::start(std::string own_origin, const CommandDispatcher& dispatcher, PageChannel& channel) {
  own_origin_ = std::move(own_origin);
  dispatcher_ = &dispatcher;
  channel_.store(&channel);
}

bool PageRouter::is_own_page(std::string_view url) const { return url_origin(url) == own_origin_; }

std::string PageRouter::bridge_script(std::string_view transport) const {
  // Origin and key go in as JSON data.
  return std::string(kBridgeScript) + "(" + std::string(transport) + "," + to_compact_json(Json(own_origin_)) + "," +
         to_compact_json(Json(message_key_)) + ");";
}

void PageRouter::receive(std::string_view page_url, std::string_view text, const DroppedPaths& dropped_paths) {
  if (!is_own_page(page_url) || !text.starts_with(message_key_)) return;
  text.remove_prefix(message_key_.size());
  auto message = parse_json_strict(text);
  if (!message || !message->is_object()) return;
  if (json_text(*message, "type") == "drop" && message->size() == 1) {
    if (dropped_paths) post_drop(dropped_paths());
    return;
  }
  if (!message->contains("id") || !(*message)["id"].is_number_integer()) return;
  handle_call(*message);
}

void PageRouter::handle_call(const Json& message) {
  const Json id = message["id"];
  const std::string type = json_text(message, "type");
  auto host_reply = [this, id](std::expected<Json, std::string> outcome) { post_host_reply(id, outcome); };
  if (type == "invoke") {
    const std::string name = json_text(message, "cmd");
    Json args = message.contains("args") ? message["args"] : Json::object();
    const bool taken = dispatcher_->dispatch(name, std::move(args),
                                             [this, id](Answer answer) { post_reply(id, answer.ok, answer.json); });
    if (!taken) post_host_reply(id, std::unexpected(command_not_found_text(name)));
  } else if (type == "dialog") {
    dialogs_.show(json_text(message, "kind"), message.value("options", Json::object()), host_reply);
  } else if (type == "opener") {
    opener_.run(json_text(message, "action"), message.value("target", Json()), host_reply);
  } else {
    post_host_reply(id, std::unexpected("unknown host call " + type));
  }
}

void PageRouter::post(std::string item_json) {
  if (PageChannel* channel = channel_.load()) channel->post(std::move(item_json));
}

void PageRouter::post_reply(const Json& id, bool ok, const std::string& value_json) {
  post("{\"reply\":" + to_compact_json(id) + ",\"ok\":" + (ok ? "true" : "false") + ",\"value\":" + value_json + "}");
}

void PageRouter::post_host_reply(const Json& id, const std::expected<Json, std::string>& outcome) {
  post_reply(id, outcome.has_value(), to_compact_json(outcome ? *outcome : Json(outcome.error())));
}

void PageRouter::emit(std::string_view event, const Json& payload) noexcept {
  try {
    post(to_compact_json(Json{{"event", event}, {"payload", payload}}));
  } catch (...) {
    // Out of memory while queueing: the event is dropped, as a failed delivery.
  }
}

void PageRouter::post_drop(const std::vector<std::string>& paths) {
  if (!paths.empty()) post(to_compact_json(Json{{"drop", paths}}));
}

Navigation PageRouter::navigate(std::string_view url, bool new_window, bool user_initiated) {
  const bool own = is_own_page(url);
  if (own && !new_window) return Navigation::show;
  // Nothing but the host's own pages is ever shown. A link the person clicked
  // (or a window the page opened on a click) goes to the system handler when
  // the opener allows its URL; everything else just stays where it is. The
  // host's own origin means nothing outside it.
  if (user_initiated && !own && opener_may_open_url(url)) opener_.run("openUrl", Json(std::string(url)), [](auto) {});
  return Navigation::refuse;
}

}  // namespace ks::host
