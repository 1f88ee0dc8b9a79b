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

std::expected<int, std::string> WebView2Host::run(const AppContext& context, const CommandDispatcher& dispatcher) {
  context_ = &context;
  const auto create = load_webview2_loader();
  if (!create) {
    fail(loader_failure_text(context, create.error()));
  } else if (auto folder = make_user_data_folder(context); !folder) {
    fail(folder.error());
  } else if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {
    return std::unexpected(std::string("cannot start COM on the window's thread"));
  } else {
    data_folder_ = std::move(*folder);
    start_page_bridge(std::string(kOwnOrigin), dispatcher);
    // The window comes once WebView2 is there: without the runtime the
    // environment is refused, and the person sees the message alone.
    const HRESULT started = (*create)(
        nullptr, data_folder_.c_str(), nullptr,
        callback<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
            IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
            [this](HRESULT result, ICoreWebView2Environment* environment) {
              return on_environment(result, environment);
            })
            .Get());
    if (FAILED(started)) fail(environment_failure_text(context, started, data_folder_));
  }
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  const int code = stop_page_bridge();
  if (!failure_.empty()) {
    report_failure();
    return std::unexpected(failure_);
  }
  return code;
}

// The window closes as if the person closed it; once it is gone the loop ends.
void WebView2Host::quit_loop() {
  if (HWND window = live_window_.load()) PostMessageW(window, WM_CLOSE, 0, 0);
}

// The program cannot go on: the loop ends (with the window, or at once when
// there is none yet) and run tells the person once no handler is on the
// stack any more.
void WebView2Host::fail(std::string message) {
  if (failure_.empty()) failure_ = std::move(message);
  if (window_ != nullptr && IsWindow(window_)) {
    DestroyWindow(window_);
  } else {
    PostQuitMessage(0);
  }
}

// Every failure is told here, after the window's loop ended.
void WebView2Host::report_failure() const {
  if (options_.dialog_log) {
    // Test runs read the message instead of closing a message box.
    append_test_log_line(*options_.dialog_log,
                         to_compact_json(Json{{"kind", "startup-error"}, {"message", failure_}}));
    return;
  }
  MessageBoxW(nullptr, to_wide(failure_).c_str(), to_wide(context_->product_name).c_str(), MB_OK | MB_ICONERROR);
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
      window_, callback<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
                   IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                   [this](HRESULT result, ICoreWebView2Controller* controller) {
                     return on_controller(result, controller);
                   })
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
  lock_down();
  subscribe();
  view_->AddWebResourceRequestedFilter(kOwnRequests, COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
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
