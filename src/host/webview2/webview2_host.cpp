#include "webview2_host.h"

#include "platform/windows/wide.h"
#include "webview2_loader.h"

namespace ks::host {
namespace {

using platform::windows::to_wide;

// The pages' own origin: a reserved name that never resolves, every request
// of it answered from the embedded files.
constexpr std::string_view kOwnOrigin = "https://ks-builder.invalid";
constexpr wchar_t kOwnRequests[] = L"https://ks-builder.invalid/*";

// The bridge's transport on WebView2: messages through chrome.webview, the
// batches as JSON data in its message events, drops posted with the dropped
// files attached (the host reads their paths). Once it listens, it tells
// the host the page is ready (kPageReadyText): a message posted to a
// document that does not listen yet is lost.
constexpr const char* kBridgeTransport = R"js((() => {
  const webview = window.chrome?.webview;
  return {
    send: (text) => webview.postMessage(text),
    listen: (receive) => {
      webview.addEventListener('message', (event) => receive(event.data));
      webview.postMessage('ks-page-ready');
    },
    watchDrops: (dropMessage) =>
      window.addEventListener('drop', (event) => {
        const files = event.dataTransfer?.files;
        if (files !== undefined && files.length > 0) webview.postMessageWithAdditionalObjects(dropMessage, files);
      }, true),
  };
})())js";

constexpr std::string_view kPageReadyText = "ks-page-ready";

}  // namespace

bool WebView2Host::is_page_ready_notice(std::string_view text) { return text == kPageReadyText; }

WebView2Host::WebView2Host(HostOptions options)
    : WindowHost(std::move(options),
                 [this](const DialogRequest& request, HostReply reply) { show_dialog(request, std::move(reply)); }) {}

std::string WebView2Host::pages_origin(const AppContext&) const { return std::string(kOwnOrigin); }

// The window comes once WebView2 is there (on_environment): without the
// runtime the environment is refused, and the person sees the message alone.
std::expected<void, std::string> WebView2Host::open_window(const AppContext& context) {
  context_ = &context;
  const auto create = load_webview2_loader();
  if (!create) return std::unexpected(loader_failure_text(context, create.error()));
  auto folder = make_user_data_folder(context);
  if (!folder) return std::unexpected(folder.error());
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {
    return std::unexpected(std::string("cannot start COM on the window's thread"));
  }
  data_folder_ = std::move(*folder);
  const HRESULT started = (*create)(
      nullptr, data_folder_.c_str(), nullptr,
      callback<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
          IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
          [this](HRESULT result, ICoreWebView2Environment* environment) { return on_environment(result, environment); })
          .Get());
  if (FAILED(started)) return std::unexpected(environment_failure_text(context, started, data_folder_));
  return {};
}

std::expected<void, std::string> WebView2Host::run_loop() {
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  if (!failure_.empty()) return std::unexpected(failure_);
  return {};
}

// The window closes as if the person closed it; once it is gone the loop ends.
void WebView2Host::quit_loop() {
  if (HWND window = live_window_.load()) PostMessageW(window, WM_CLOSE, 0, 0);
}

// The program cannot go on: the loop ends (with the window, or at once when
// there is none yet), and the person is told once no handler is on the
// stack any more: with the window as the message's owner, from the window's
// loop, when there is one; else once the loop ended.
void WebView2Host::fail(std::string message) {
  if (!failure_.empty()) return;
  failure_ = std::move(message);
  if (window_ == nullptr || !IsWindow(window_)) {
    PostQuitMessage(0);
    return;
  }
  after_handler([this] {
    tell_failure(window_, failure_);
    failure_told_ = true;
    DestroyWindow(window_);
  });
}

void WebView2Host::report_failure(const std::string& failure) {
  if (!failure_told_) tell_failure(nullptr, failure);
}

void WebView2Host::tell_failure(HWND owner, const std::string& failure) const {
  if (options_.dialog_log) {
    // Test runs read the message instead of closing a message box.
    append_test_log_line(*options_.dialog_log, to_compact_json(Json{{"kind", "startup-error"}, {"message", failure}}));
    return;
  }
  MessageBoxW(owner, to_wide(failure).c_str(), to_wide(context_->product_name).c_str(), MB_OK | MB_ICONERROR);
}

HRESULT WebView2Host::on_environment(HRESULT result, ICoreWebView2Environment* environment) {
  if (FAILED(result) || environment == nullptr) {
    fail(environment_failure_text(*context_, FAILED(result) ? result : E_POINTER, data_folder_));
    return S_OK;
  }
  environment_ = environment;
  if (auto created = create_window(*context_); !created) {
    fail(created.error());
    return S_OK;
  }
  const HRESULT requested = environment->CreateCoreWebView2Controller(
      window_,
      callback<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
          IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
          [this](HRESULT result, ICoreWebView2Controller* controller) { return on_controller(result, controller); })
          .Get());
  if (FAILED(requested)) {
    fail(environment_failure_text(*context_, requested, data_folder_));
  } else {
    ShowWindow(window_, SW_SHOWDEFAULT);
    UpdateWindow(window_);
  }
  return S_OK;
}

HRESULT WebView2Host::on_controller(HRESULT result, ICoreWebView2Controller* controller) {
  if (FAILED(result) || controller == nullptr) {
    fail(environment_failure_text(*context_, FAILED(result) ? result : E_POINTER, data_folder_));
    return S_OK;
  }
  if (live_window_.load() == nullptr) return S_OK;  // closed meanwhile
  controller_ = controller;
  if (FAILED(controller_->get_CoreWebView2(view_.GetAddressOf())) || view_ == nullptr) {
    fail(environment_failure_text(*context_, E_NOINTERFACE, data_folder_));
    return S_OK;
  }
  // A view that cannot be locked down, subscribed to or served does not go on.
  if (const HRESULT set_up = set_up_view(); FAILED(set_up)) {
    fail(environment_failure_text(*context_, set_up, data_folder_));
    return S_OK;
  }
  fit_view();
  controller_->put_IsVisible(minimised_ ? FALSE : TRUE);
  // The bridge is in place for the first document only once the script's
  // completion handler ran ("ICoreWebView2::AddScriptToExecuteOnDocumentCreated":
  // wait for the completion before you can be sure the script runs on
  // future navigations).
  const HRESULT added = view_->AddScriptToExecuteOnDocumentCreated(
      to_wide(router_.bridge_script(kBridgeTransport)).c_str(),
      callback<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
          IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
          [this](HRESULT result, LPCWSTR) { return on_bridge_added(result); })
          .Get());
  if (FAILED(added)) fail(environment_failure_text(*context_, added, data_folder_));
  return S_OK;
}

HRESULT WebView2Host::set_up_view() {
  if (const HRESULT locked = lock_down(); FAILED(locked)) return locked;
  if (const HRESULT subscribed = subscribe(); FAILED(subscribed)) return subscribed;
  return view_->AddWebResourceRequestedFilter(kOwnRequests, COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
}

HRESULT WebView2Host::on_bridge_added(HRESULT result) {
  if (FAILED(result)) {
    fail(environment_failure_text(*context_, result, data_folder_));
    return S_OK;
  }
  navigate_home();
  focus_view();
  return S_OK;
}

// The start page, afresh: its state lives in the core, which the page reads
// again once its bridge is ready.
void WebView2Host::navigate_home() {
  if (view_ == nullptr) return;
  page_ready_ = false;
  view_->Navigate(to_wide(std::string(kOwnOrigin) + "/" + context_->window.start_page).c_str());
}

// The page's bridge listens: what waited in the channel goes now.
void WebView2Host::page_ready() {
  page_ready_ = true;
  reloads_without_page_ = 0;
  channel_->drain();
}

PageTransport WebView2Host::page_transport() {
  return {
      .wake =
          [this] {
            if (HWND window = live_window_.load()) PostMessageW(window, kWakeMessage, 0, 0);
          },
      .send =
          [this](std::string batch) {
            // The page takes each batch as it comes; a page that reloads
            // meanwhile drops it, as on every system.
            view_->PostWebMessageAsJson(to_wide(batch).c_str());
            channel_->batch_done();
          },
  };
}

}  // namespace ks::host
