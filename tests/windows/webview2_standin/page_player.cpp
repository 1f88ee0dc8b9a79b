/*
 * Acts out a browser page against the host as a table of steps driven by a timer. start() builds
 * the table and starts the timer; tick() runs a step's act once, then polls its done until that
 * holds or time runs out. Actions go out through the WebView's methods. What comes back arrives
 * through receive() and navigated(), which just record it in replies_, events_, drops_ and
 * navigations_ for the done checks to read. After the last step or a timeout, close_window() stops
 * the timer and asks the host's window to close.
 */
#include "page_player.h"

#include <cctype>

#include "web_view.h"
#include "window_thread.h"

namespace ks::standin {
namespace {

// Counted for each step from the moment it acts, not for the whole run.
constexpr auto kStepTimeout = std::chrono::seconds(30);
constexpr auto kSettleTime = std::chrono::milliseconds(500);
// How long a page stays away after its renderer ended, so that what the host
// has under way arrives meanwhile.
constexpr auto kRestartTime = std::chrono::seconds(1);
// Each step takes at least one tick, since tick() moves on by one step at most.
constexpr unsigned kTickMilliseconds = 20;
const std::wstring kForeignOrigin = L"https://elsewhere.invalid";
const std::wstring kPersonsLink = L"https://example.com/guide";

// The origin of an http(s) URI: scheme, "//" and authority.
std::wstring origin_of(const std::wstring& uri) {
  const auto scheme_end = uri.find(L"://");
  if (scheme_end == std::wstring::npos) return uri;
  return uri.substr(0, uri.find(L'/', scheme_end + 3));
}

// The last JSON string literal of a script (the host's message key).
std::string last_string_literal(const std::string& script) {
  // In f("abc") the closing quote is at 6 and the opening one at 2, so three characters from 3 on
  // are returned. The test for 0 keeps end - 1 from wrapping round. Escapes are not decoded, so
  // the literal must hold no escaped quote.
  const auto end = script.rfind('"');
  if (end == std::string::npos || end == 0) return {};
  const auto begin = script.rfind('"', end - 1);
  if (begin == std::string::npos) return {};
  return script.substr(begin + 1, end - begin - 1);
}

// WebView::filtered() compares this context with the host's filters, so a wrong one can keep a
// request from reaching the host's handler.
COREWEBVIEW2_WEB_RESOURCE_CONTEXT context_of(std::wstring_view name) {
  if (name.ends_with(L".js")) return COREWEBVIEW2_WEB_RESOURCE_CONTEXT_SCRIPT;
  if (name.ends_with(L".css")) return COREWEBVIEW2_WEB_RESOURCE_CONTEXT_STYLESHEET;
  if (name.ends_with(L".png") || name.ends_with(L".svg") || name.ends_with(L".ico")) {
    return COREWEBVIEW2_WEB_RESOURCE_CONTEXT_IMAGE;
  }
  return COREWEBVIEW2_WEB_RESOURCE_CONTEXT_OTHER;
}

// The cast is needed for bytes of non-ASCII text: where char is signed they are negative, and
// std::isalnum is undefined for such values.
bool is_asset_name_character(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.';
}

}  // namespace

PagePlayer::PagePlayer(WebView& view) : view_(view) {}

PagePlayer::~PagePlayer() {
  // steps_ is filled just before the timer starts and emptied once close_window() has stopped it,
  // so a non-empty table means the timer still runs and would call into a destroyed object.
  if (!steps_.empty()) stop_ticking();
}

void PagePlayer::start(const std::wstring& uri) {
  const auto scenario = environment_variable(L"KS_WEBVIEW2_STANDIN_SCENARIO");
  // Without the "page" scenario the table stays empty and no timer starts, but the player still
  // exists and counts navigations.
  if (scenario.value_or("idle") != "page") return;
  start_uri_ = uri;
  steps_ = steps();
  step_started_ = std::chrono::steady_clock::now();
  start_ticking(kTickMilliseconds, [this] { tick(); });
}

// Ids must differ between steps: replies_ is never cleared, so a reused id would count as answered
// by the earlier reply. The same goes for events_, which still holds "ai:done" after the first
// task.
std::vector<PagePlayer::Step> PagePlayer::steps() {
  const std::wstring own = start_uri_;
  return {
      {"load", [this] { load_page(); }, [] { return true; }},
      {"command", [this] { invoke(1, "get_settings", Json::object()); }, [this] { return answered(1); }},
      {"events",
       [this] {
         invoke(2, "ai_run_step", {{"command", "flutter --version"}, {"cwd", ""}});
       },
       [this] { return answered(2) && events_.contains("ai:done"); }},
      {"drop",
       [this, own] {
         // One path has non-ASCII characters and a space, so it shows whether both survive the way
         // through the host and back.
         send(own, {{"type", "drop"}}, true, {L"C:\\构建 输出\\app-release.apk", L"C:\\users\\Public\\Documents"});
       },
       [this] { return !drops_.empty(); }},
      {"foreign origin",
       [this] {
         // Sent with the right key, so the origin is all that is wrong. There is no answer to wait
         // for; one that came anyway would show as a "post" line in the log.
         send(kForeignOrigin + L"/index.html",
              {{"type", "invoke"}, {"cmd", "get_settings"}, {"args", Json::object()}, {"id", 3}});
       },
       [] { return true; }},
      {"no key",
       [this, own] {
         // The reverse of the step before: the right origin, but no key in front of the message.
         send(own, {{"type", "invoke"}, {"cmd", "get_settings"}, {"args", Json::object()}, {"id", 4}}, false);
       },
       [] { return true; }},
      {"command again", [this] { invoke(5, "get_settings", Json::object()); }, [this] { return answered(5); }},
      // A double click on a button that opens a dialog: two requests at once.
      {"dialog",
       [this, own] {
         // Both requests leave within one act, so the second arrives without a tick in between.
         for (int id : {7, 9}) {
           send(own, {{"type", "dialog"},
                      {"kind", "ask"},
                      {"options", {{"title", kQuestionTitle}, {"message", "继续吗？"}}},
                      {"id", id}});
         }
       },
       [this] { return answered(7) && answered(9); }},
      // Answers (one the host gives at once, as it reads the call) and a
      // task's events are under way when the renderer ends.
      {"renderer failure",
       [this] {
         invoke(13, "cancel_build", Json::object());
         invoke(12, "ai_run_step", {{"command", "flutter --version"}, {"cwd", ""}});
         // Taken before fail_process(), because the host's handler runs inside that call and may
         // navigate there; a later copy would already include that navigation and the step would
         // wait for another.
         navigations_before_failure_ = navigations_;
         view_.fail_process(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED);
       },
       [this] { return navigations_ > navigations_before_failure_; }},
      {"renderer starting", [] {}, [this] { return std::chrono::steady_clock::now() - step_started_ >= kRestartTime; }},
      {"reload", [this] { load_page(); }, [] { return true; }},
      {"command after reload", [this] { invoke(8, "get_settings", Json::object()); },
       [this] { return answered(8) && answered(12) && answered(13); }},
      // A busy renderer: WebView2 tells it again and again; the command is
      // answered once the host's question (if any) closed.
      {"renderer busy",
       [this] {
         view_.fail_process(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE);
         view_.fail_process(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE);
         invoke(10, "get_settings", Json::object());
       },
       [this] { return answered(10); }},
      {"renderer still busy",
       [this] {
         view_.fail_process(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE);
         invoke(11, "get_settings", Json::object());
       },
       [this] { return answered(11); }},
      {"lockdown",
       [this] {
         // These calls log the host's decision before they return, so nothing is left to wait for.
         // If the host let a navigation through, the page would stop listening and the answer
         // awaited by the next step could not arrive.
         view_.start_navigation(L"https://example.com/");
         view_.start_navigation(kPersonsLink, true);
         view_.request_new_window(L"https://example.com/popup");
         view_.request_permission(start_uri_, COREWEBVIEW2_PERMISSION_KIND_CAMERA);
         view_.start_download();
         view_.request_context_menu(true, false);
         view_.request_context_menu(false, true);
         view_.request_context_menu(false, false);
       },
       [] { return true; }},
      {"refused opener",
       [this, own] {
         send(own, {{"type", "opener"}, {"action", "openUrl"}, {"target", "ftp://example.com/file.txt"}, {"id", 6}});
       },
       [this] { return answered(6); }},
      // The renderer ends again at once after every reload, until the host
      // gives up and says so (a modal message that the test closes).
      {"renderer keeps ending",
       [this] {
         navigations_before_failure_ = navigations_;
         modals_closed_before_ = modals_closed_;
         view_.fail_process(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED);
       },
       [this] {
         // Each navigation is met with one new failure: with 1 noted and navigations_ now 2, the
         // note becomes 2 and the renderer ends again; until the host navigates once more, later
         // polls just check for the closed modal window.
         if (navigations_ > navigations_before_failure_) {
           navigations_before_failure_ = navigations_;
           view_.fail_process(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED);
         }
         return modals_closed_ > modals_closed_before_;
       }},
      {"settle", [] {}, [this] { return std::chrono::steady_clock::now() - step_started_ >= kSettleTime; }},
  };
}

void PagePlayer::tick() {
  // Comes first so that the done check further down sees a modal window that closed since the last
  // tick.
  watch_modal_window();
  if (current_ == steps_.size()) return close_window();
  Step& step = steps_[current_];
  if (!acted_) {
    // Set before act() runs, so a tick that came in during a host call would not act the same step
    // again.
    acted_ = true;
    step_started_ = std::chrono::steady_clock::now();
    log_call({{"call", "step"}, {"name", step.name}});
    step.act();
  }
  if (step.done()) {
    ++current_;
    acted_ = false;
  } else if (std::chrono::steady_clock::now() - step_started_ > kStepTimeout) {
    log_call({{"call", "timeout"}, {"step", step.name}});
    // Skips the remaining steps; the next tick finds the table at its end and closes the window.
    current_ = steps_.size();
  }
}

// A modal window of the host (a dialog, a message box) disables the window
// it belongs to while it is open.
void PagePlayer::watch_modal_window() {
  const bool open = IsWindowEnabled(view_.parent()) == FALSE;
  // Only changes count, so a window that stays open for many ticks gives one line when it opens
  // and one when it closes.
  if (open == modal_open_) return;
  modal_open_ = open;
  if (!open) ++modals_closed_;
  log_call({{"call", "modal"}, {"open", open}});
}

// Used for the first load and for the reload. requested_ is kept between them, so the reload asks
// for the document again but not for assets already requested. If the host cancels the navigation,
// no ready notice is sent.
void PagePlayer::load_page() {
  if (!view_.start_navigation(start_uri_)) return;
  requested_.insert(start_uri_);
  auto page = view_.request_resource(start_uri_, COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT);
  if (page && page->response()) load_assets_of(page->response()->read_content());
  // Must come before the notice: the host's handler runs inside post_message() and may post at
  // once, which counts as a fault while the page is not listening. The notice goes out without a
  // key, as it bypasses send().
  view_.page_listens();
  view_.post_message(start_uri_, kPageReadyNotice, {});
}

// Requests every "assets/NAME" the text refers to (from the page's root, or
// from the script's chunk list), and those their texts refer to.
void PagePlayer::load_assets_of(const std::string& text) {
  static const std::string kAssets = "assets/";
  for (auto at = text.find(kAssets); at != std::string::npos; at = text.find(kAssets, at + 1)) {
    // Skips a longer word that merely ends in "assets/", such as "myassets/a.js"; "/assets/a.js"
    // passes, since a slash is no name character.
    if (at > 0 && is_asset_name_character(text[at - 1])) continue;
    auto end = at + kAssets.size();
    while (end < text.size() && is_asset_name_character(text[end])) ++end;
    const std::string name = text.substr(at + kAssets.size(), end - at - kAssets.size());
    // A name without a dot is not taken for a file, for instance when a script builds the rest of
    // the path at run time.
    if (name.find('.') == std::string::npos) continue;
    const std::wstring uri = origin_of(start_uri_) + L"/assets/" + wide(name);
    // Recorded before the request and the recursion, so two scripts that name each other do not
    // recurse for ever.
    if (!requested_.insert(uri).second) continue;
    auto asset = view_.request_resource(uri, context_of(uri));
    if (asset && asset->response() && (uri.ends_with(L".js") || uri.ends_with(L".css"))) {
      load_assets_of(asset->response()->read_content());
    }
  }
}

void PagePlayer::send(const std::wstring& source, const Json& message, bool with_key,
                      std::vector<std::wstring> dropped_paths) {
  // The key stands directly before the JSON, with no separator: key K and a drop message give
  // K{"type":"drop"}. It is read from the injected script at each call.
  const std::string key = with_key ? last_string_literal(utf8(view_.injected_script())) : "";
  view_.post_message(source, wide(key + message.dump()), std::move(dropped_paths));
}

void PagePlayer::invoke(int id, const char* command, Json args) {
  send(start_uri_, {{"type", "invoke"}, {"cmd", command}, {"args", std::move(args)}, {"id", id}});
}

void PagePlayer::receive(const std::string& batch_json) {
  // With exceptions off, malformed text gives a discarded value, which is not an array and so ends
  // in the "bad-post" line.
  const Json batch = Json::parse(batch_json, nullptr, false);
  if (!batch.is_array()) {
    log_call({{"call", "bad-post"}, {"json", batch_json}});
    return;
  }
  for (const Json& item : batch) {
    // The contains() tests must come first, as operator[] on a const Json needs the key to exist;
    // for an item that is no object they are false. A second reply to the same id replaces the
    // first.
    if (item.contains("reply") && item["reply"].is_number_integer()) replies_[item["reply"].get<int>()] = item;
    if (item.contains("event") && item["event"].is_string()) events_.insert(item["event"].get<std::string>());
    if (item.contains("drop")) drops_.push_back(item["drop"]);
  }
}

void PagePlayer::close_window() {
  stop_ticking();
  steps_.clear();
  log_call({{"call", "closeWindow"}});
  // Posted rather than sent, so the host handles the close after this tick has returned; closing
  // the view destroys this player.
  PostMessageW(view_.parent(), WM_CLOSE, 0, 0);
}

}  // namespace ks::standin
