/*
 * Plays the browser's side of the WebView2 interfaces without a browser, logging what the host
 * calls and how it decides. Calls from the host arrive in the COM methods, which record state and
 * answer; completion handlers are run later, after the call has returned. In the other direction
 * PagePlayer calls methods such as start_navigation() and post_message(), which build an argument
 * object, run the host's subscribed handlers on it and read the outcome. listening_ ties the two
 * together: it says whether a page is there to take the host's messages. Scripts must have
 * completed before the first Navigate, which creates the player.
 */
#include "web_view.h"

#include "page_player.h"
#include "window_thread.h"

namespace ks::standin {
namespace {

// A filter's URI pattern, where "*" stands for any text.
bool matches(std::wstring_view pattern, std::wstring_view uri) {
  // Without a star the texts must be equal. Otherwise the part before the first star must match,
  // and the rest is tried at each later position by recursion.
  const auto star = pattern.find(L'*');
  if (star == std::wstring_view::npos) return pattern == uri;
  if (!uri.starts_with(pattern.substr(0, star))) return false;
  const std::wstring_view rest = pattern.substr(star + 1);
  for (size_t from = star; from <= uri.size(); ++from) {
    if (matches(rest, uri.substr(from))) return true;
  }
  return false;
}

}  // namespace

// Returns before the controller exists; the handler gets it in a later call. The ComPtrs hold the
// environment and the handler until then. Whether the parent is a real window is just logged and
// does not change the answer.
HRESULT Environment::CreateCoreWebView2Controller(HWND parent,
                                                  ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) {
  on_window_thread("CreateCoreWebView2Controller");
  if (handler == nullptr) return E_POINTER;
  log_call({{"call", "CreateCoreWebView2Controller"}, {"parentIsWindow", IsWindow(parent) != FALSE}});
  ComPtr<ICoreWebView2Environment> self(this);
  ComPtr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler> done(handler);
  run_later([self, done, parent] {
    auto controller = make_object<Controller>(self, parent);
    HandlerCall call("CreateCoreWebView2ControllerCompleted");
    done->Invoke(S_OK, controller.Get());
  });
  return S_OK;
}

// Detach() passes the new object's reference to the caller, who has to release it. A null reason
// or header text becomes an empty string.
HRESULT Environment::CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
                                               ICoreWebView2WebResourceResponse** response) {
  on_window_thread("CreateWebResourceResponse");
  if (response == nullptr) return E_POINTER;
  *response = make_object<ResourceResponse>(content, status, reason ? reason : L"", headers ? headers : L"").Detach();
  return S_OK;
}

HRESULT Environment::get_BrowserVersionString(LPWSTR* version) { return hand_out(L"0.0.0.0 stand-in", version); }

WebView::WebView(ComPtr<ICoreWebView2Environment> environment, HWND parent)
    : environment_(std::move(environment)), parent_(parent) {}

// Defined here, where PagePlayer is a complete type, so that destroying player_ can run its
// destructor.
WebView::~WebView() = default;

HRESULT WebView::get_Settings(ICoreWebView2Settings** settings) {
  on_window_thread("get_Settings");
  if (const HRESULT refused = refusal("get_Settings"); FAILED(refused)) return refused;
  return hand_out(settings_, settings);
}

HRESULT WebView::Navigate(LPCWSTR uri) {
  on_window_thread("Navigate");
  if (uri == nullptr) return E_INVALIDARG;
  log_call({{"call", "Navigate"}, {"uri", utf8(uri)}});
  // A script counts in scripts_ when it is added but in scripts_completed_ only once its
  // completion has run. Navigating in between is answered with S_OK, so the host sees no failure,
  // but the player is neither started nor told.
  if (scripts_completed_ < scripts_.size()) {
    log_call({{"call", "fault"}, {"what", "navigation before the script's completion"}, {"uri", utf8(uri)}});
    return S_OK;
  }
  listening_ = false;
  // The first navigation creates the player and starts its scenario; later ones are only counted.
  // The NavigationStarting event is not raised here but when the player loads the page.
  if (!player_) {
    player_ = std::make_unique<PagePlayer>(*this);
    player_->start(uri);
  } else {
    player_->navigated();
  }
  return S_OK;
}

HRESULT WebView::AddScriptToExecuteOnDocumentCreated(
    LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) {
  on_window_thread("AddScriptToExecuteOnDocumentCreated");
  if (script == nullptr) return E_INVALIDARG;
  scripts_.emplace_back(script);
  log_call({{"call", "script"}, {"size", scripts_.back().size()}, {"text", utf8(scripts_.back())}});
  ComPtr<WebView> self(this);
  ComPtr<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler> done(handler);
  // Ids are the running count: the first script gets "1".
  const std::wstring id = std::to_wstring(scripts_.size());
  run_later([self, done, id] {
    // Counted before the handler runs, so the host may call Navigate from inside its completion
    // handler. It is counted without a handler too, or Navigate would be refused for good.
    ++self->scripts_completed_;
    if (done == nullptr) return;
    HandlerCall call("AddScriptToExecuteOnDocumentCreatedCompleted");
    done->Invoke(S_OK, id.c_str());
  });
  return S_OK;
}

// Logged but not carried out: scripts_ keeps its entry, so later ids stay distinct and the
// comparison in Navigate still holds.
HRESULT WebView::RemoveScriptToExecuteOnDocumentCreated(LPCWSTR id) {
  on_window_thread("RemoveScriptToExecuteOnDocumentCreated");
  log_call({{"call", "removeScript"}, {"id", utf8(id ? id : L"")}});
  return S_OK;
}

HRESULT WebView::PostWebMessageAsJson(LPCWSTR json) {
  on_window_thread("PostWebMessageAsJson");
  if (json == nullptr) return E_INVALIDARG;
  const std::string text = utf8(json);
  // The message is dropped and logged as a fault, yet the host gets S_OK. A reply posted while the
  // page is away therefore never reaches the player, and a step waiting for it times out.
  if (!listening_) {
    log_call({{"call", "fault"}, {"what", "a message posted before the page is ready"}, {"json", text}});
    return S_OK;
  }
  log_call({{"call", "post"}, {"json", text}});
  if (player_) player_->receive(text);
  return S_OK;
}

// Goes to the log alone; the player takes its answers from PostWebMessageAsJson.
HRESULT WebView::PostWebMessageAsString(LPCWSTR text) {
  on_window_thread("PostWebMessageAsString");
  log_call({{"call", "postString"}, {"text", utf8(text ? text : L"")}});
  return S_OK;
}

HRESULT WebView::AddWebResourceRequestedFilter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) {
  on_window_thread("AddWebResourceRequestedFilter");
  if (uri == nullptr) return E_INVALIDARG;
  filters_.emplace_back(uri, context);
  log_call({{"call", "filter"}, {"uri", utf8(uri)}, {"context", static_cast<int>(context)}});
  return S_OK;
}

HRESULT WebView::RemoveWebResourceRequestedFilter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) {
  on_window_thread("RemoveWebResourceRequestedFilter");
  // Pattern and context must both be equal. Filters added twice go together, and removing one that
  // was never added also succeeds.
  std::erase_if(filters_, [&](const auto& filter) { return filter.first == uri && filter.second == context; });
  return S_OK;
}

HRESULT WebView::get_Environment(ICoreWebView2Environment** environment) { return hand_out(environment_, environment); }

// Runs the host's handlers first and reads their verdict afterwards. A cancelled navigation leaves
// the present page in place and listening; one let through replaces source_ and silences the page
// until it listens again.
bool WebView::start_navigation(const std::wstring& uri, bool user_initiated) {
  auto args = make_object<NavigationArgs>(uri, user_initiated);
  subscriptions_.fire<ICoreWebView2NavigationStartingEventHandler>(
      "NavigationStarting", [&](auto* handler) { handler->Invoke(this, args.Get()); });
  log_call({{"call", "navigationStarting"},
            {"uri", utf8(uri)},
            {"userInitiated", user_initiated},
            {"cancelled", args->cancelled()}});
  if (!args->cancelled()) {
    source_ = uri;
    listening_ = false;
  }
  return !args->cancelled();
}

// One fitting filter is enough. A filter for all contexts fits any kind of request; the others
// need the same context as well as a matching pattern.
bool WebView::filtered(const std::wstring& uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) const {
  for (const auto& [pattern, filter_context] : filters_) {
    if ((filter_context == COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL || filter_context == context) &&
        matches(pattern, uri)) {
      return true;
    }
  }
  return false;
}

// Gives null when no filter covers the request, in which case the host's handler is not run.
// Otherwise the arguments come back even if the host put no response, so callers have to check
// both.
ComPtr<ResourceRequestedArgs> WebView::request_resource(const std::wstring& uri,
                                                        COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) {
  if (!filtered(uri, context)) {
    log_call({{"call", "unfiltered"}, {"uri", utf8(uri)}});
    return nullptr;
  }
  auto args = make_object<ResourceRequestedArgs>(uri, context);
  subscriptions_.fire<ICoreWebView2WebResourceRequestedEventHandler>(
      "WebResourceRequested", [&](auto* handler) { handler->Invoke(this, args.Get()); });
  Json entry = {{"call", "response"}, {"uri", utf8(uri)}};
  if (const ResourceResponse* response = args->response()) {
    // The content is read here for its hash and again by the player to find assets, so
    // read_content() has to give all of it each time.
    const std::string content = response->read_content();
    entry.update({{"status", response->status()},
                  {"contentType", response->content_type()},
                  {"sha256", sha256_hex(content)},
                  {"size", content.size()}});
  } else {
    entry["status"] = nullptr;  // no response put: the request would go to the network
  }
  log_call(entry);
  return args;
}

void WebView::post_message(const std::wstring& source, const std::wstring& text,
                           std::vector<std::wstring> dropped_paths) {
  Json entry = {{"call", "message"}, {"source", utf8(source)}, {"text", utf8(text)}};
  // The "files" array comes into being with the first path, so a message without files has no such
  // key.
  for (const auto& path : dropped_paths) entry["files"].push_back(utf8(path));
  // Logged before the handlers run, so the message stands ahead of the posts it causes. The paths
  // are also moved away right after this.
  log_call(entry);
  auto args = make_object<MessageArgs>(source, text, std::move(dropped_paths));
  subscriptions_.fire<ICoreWebView2WebMessageReceivedEventHandler>(
      "WebMessageReceived", [&](auto* handler) { handler->Invoke(this, args.Get()); });
}

void WebView::request_new_window(const std::wstring& uri) {
  auto args = make_object<NewWindowArgs>(uri);
  subscriptions_.fire<ICoreWebView2NewWindowRequestedEventHandler>(
      "NewWindowRequested", [&](auto* handler) { handler->Invoke(this, args.Get()); });
  // Logged after the handlers, since the entry holds what they decided.
  log_call({{"call", "newWindowRequested"},
            {"uri", utf8(uri)},
            {"handled", args->handled()},
            {"newWindow", args->new_window_given()}});
}

void WebView::request_permission(const std::wstring& uri, COREWEBVIEW2_PERMISSION_KIND kind) {
  auto args = make_object<PermissionArgs>(uri, kind);
  subscriptions_.fire<ICoreWebView2PermissionRequestedEventHandler>(
      "PermissionRequested", [&](auto* handler) { handler->Invoke(this, args.Get()); });
  // Any state other than deny or allow is logged as "default", as when the host leaves the request
  // undecided.
  const char* state = args->state() == COREWEBVIEW2_PERMISSION_STATE_DENY    ? "deny"
                      : args->state() == COREWEBVIEW2_PERMISSION_STATE_ALLOW ? "allow"
                                                                             : "default";
  log_call({{"call", "permissionRequested"}, {"kind", static_cast<int>(kind)}, {"state", state}});
}

void WebView::start_download() {
  auto args = make_object<DownloadArgs>();
  subscriptions_.fire<ICoreWebView2DownloadStartingEventHandler>(
      "DownloadStarting", [&](auto* handler) { handler->Invoke(this, args.Get()); });
  log_call({{"call", "downloadStarting"}, {"cancelled", args->cancelled()}});
}

void WebView::request_context_menu(bool editable, bool selection) {
  Json entry = {{"call", "contextMenu"}, {"editable", editable}, {"selection", selection}};
  // With default menus off, the host is not asked at all and the log shows an empty menu.
  if (!settings_->on("AreDefaultContextMenusEnabled")) {
    entry["shown"] = Json::array();
    log_call(entry);
    return;
  }
  // The editable test comes first, so an editable field gets its own list even with text selected.
  // With false and true the list is copy, webSearch, print and inspectElement.
  const std::vector<std::wstring> offered =
      editable    ? std::vector<std::wstring>{L"undo",      L"redo",       L"cut",
                                              L"copy",      L"paste",      L"pasteAndMatchStyle",
                                              L"selectAll", L"spellCheck", L"inspectElement"}
      : selection ? std::vector<std::wstring>{L"copy", L"webSearch", L"print", L"inspectElement"}
                  : std::vector<std::wstring>{L"back", L"forward", L"reload", L"saveAs", L"print", L"inspectElement"};
  auto args = make_object<ContextMenuArgs>(editable, selection, offered);
  subscriptions_.fire<ICoreWebView2ContextMenuRequestedEventHandler>(
      "ContextMenuRequested", [&](auto* handler) { handler->Invoke(this, args.Get()); });
  // Read after the handlers, so it reflects their changes to the arguments; a menu the host marked
  // as handled counts as showing nothing.
  entry["shown"] = args->handled() ? Json::array() : args->names();
  log_call(entry);
}

// listening_ is cleared before the handlers run, so a host that posts from its failure handler
// after an ended renderer gets a fault line. An unresponsive renderer leaves it as it was, and
// commands can still be answered.
void WebView::fail_process(COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
  log_call({{"call", "processFailed"}, {"kind", static_cast<int>(kind)}});
  // A busy renderer still holds the document; an ended one does not.
  if (kind != COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE) listening_ = false;
  auto args = make_object<ProcessFailedArgs>(kind);
  subscriptions_.fire<ICoreWebView2ProcessFailedEventHandler>(
      "ProcessFailed", [&](auto* handler) { handler->Invoke(this, args.Get()); });
}

void WebView::close() {
  // The player goes first: its destructor stops a timer that still runs, so no step fires events
  // while the subscriptions are let go.
  player_.reset();
  subscriptions_.clear();
}

HRESULT Controller::put_IsVisible(BOOL visible) {
  on_window_thread("put_IsVisible");
  visible_ = visible;
  log_call({{"call", "visible"}, {"value", visible != FALSE}});
  return S_OK;
}

// Stored and logged; no window is moved or resized.
HRESULT Controller::put_Bounds(RECT bounds) {
  on_window_thread("put_Bounds");
  bounds_ = bounds;
  log_call({{"call", "bounds"},
            {"left", bounds.left},
            {"top", bounds.top},
            {"right", bounds.right},
            {"bottom", bounds.bottom}});
  return S_OK;
}

// Made of the two setters, zoom first; the result is that of put_Bounds alone.
HRESULT Controller::SetBoundsAndZoomFactor(RECT bounds, double factor) {
  put_ZoomFactor(factor);
  return put_Bounds(bounds);
}

// Only logged: the keyboard focus does not move.
HRESULT Controller::MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) {
  on_window_thread("MoveFocus");
  log_call({{"call", "MoveFocus"}, {"reason", static_cast<int>(reason)}});
  return S_OK;
}

HRESULT Controller::NotifyParentWindowPositionChanged() {
  on_window_thread("NotifyParentWindowPositionChanged");
  log_call({{"call", "positionChanged"}});
  return S_OK;
}

// Closes the view, and with it the player, before dropping the controller's own subscriptions.
HRESULT Controller::Close() {
  on_window_thread("Close");
  log_call({{"call", "Close"}});
  view_->close();
  subscriptions_.clear();
  return S_OK;
}

}  // namespace ks::standin
