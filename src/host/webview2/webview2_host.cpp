#include "webview2_host.h"

#include <shlwapi.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/assets.h"
#include "native_dialogs.h"
#include "platform/known_folders.h"
#include "platform/windows/wide.h"
#include "window_metrics.h"

namespace ks::host {
namespace {

using platform::windows::to_utf8;
using platform::windows::to_wide;

constexpr wchar_t kWindowClass[] = L"KsBuilderWindow";
// Posted to the window: drain the page channel; end the program.
constexpr UINT kWakeMessage = WM_APP + 1;
constexpr UINT kExitMessage = WM_APP + 2;
// The pages' own origin: a reserved name that never resolves, every request
// of it answered from the embedded files.
constexpr std::string_view kOwnOrigin = "https://ks-builder.invalid";
constexpr wchar_t kOwnRequests[] = L"https://ks-builder.invalid/*";
constexpr wchar_t kLoaderName[] = L"WebView2Loader.dll";
constexpr const char* kRuntimeDownloadPage = "https://developer.microsoft.com/microsoft-edge/webview2/";

// The bridge's transport on WebView2: messages through chrome.webview, the
// batches as JSON data in its message events, drops posted with the dropped
// files attached (the host reads their paths).
constexpr const char* kBridgeTransport = R"js((() => {
  const webview = window.chrome?.webview;
  return {
    send: (text) => webview.postMessage(text),
    listen: (receive) => webview.addEventListener('message', (event) => receive(event.data)),
    watchDrops: (dropMessage) =>
      window.addEventListener('drop', (event) => {
        const files = event.dataTransfer?.files;
        if (files !== undefined && files.length > 0) webview.postMessageWithAdditionalObjects(dropMessage, files);
      }, true),
  };
})())js";

using CreateEnvironmentFunction = HRESULT STDAPICALLTYPE(PCWSTR, PCWSTR, ICoreWebView2EnvironmentOptions*,
                                                         ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);

std::string missing_runtime_text(const AppContext& context, HRESULT code) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08lX", static_cast<unsigned long>(code));
  return context.product_name + " 无法启动：未找到 Microsoft Edge WebView2 运行时（WebView2 Runtime），界面无法显示。请从 " +
         kRuntimeDownloadPage + " 下载并安装 WebView2 运行时后重新打开本程序。（错误代码 " + hex + "）";
}

// A text WebView2 allocated for us, freed here.
std::string take_text(LPWSTR text) {
  if (text == nullptr) return {};
  std::string utf8 = to_utf8(text);
  CoTaskMemFree(text);
  return utf8;
}

std::wstring executable_folder() {
  std::wstring path(32768, L'\0');
  const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  path.resize(length);
  return path.substr(0, path.find_last_of(L"\\/") + 1);
}

// The loader beside the executable, by its full path: never one found on
// the search path.
std::expected<CreateEnvironmentFunction*, HRESULT> load_loader() {
  HMODULE loader = LoadLibraryExW((executable_folder() + kLoaderName).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (loader == nullptr) return std::unexpected(HRESULT_FROM_WIN32(GetLastError()));
  auto* create = reinterpret_cast<CreateEnvironmentFunction*>(
      reinterpret_cast<void*>(GetProcAddress(loader, "CreateCoreWebView2EnvironmentWithOptions")));
  if (create == nullptr) return std::unexpected(HRESULT_FROM_WIN32(GetLastError()));
  return create;
}

// The view's data (local storage, caches) under the local application data
// folder: the folder beside the executable is read-only under Program Files.
std::wstring user_data_folder(const AppContext& context) {
  const auto local = platform::known_folder(platform::KnownFolder::local_app_data);
  if (!local) return {};
  return (*local / to_wide(context.identifier) / L"webview").wstring();
}

// Where a navigation or a new window would go, and whether the person asked
// for it.
template <class Args>
std::pair<std::string, bool> requested_navigation(Args* args) {
  LPWSTR uri = nullptr;
  BOOL user_initiated = FALSE;
  args->get_Uri(&uri);
  args->get_IsUserInitiated(&user_initiated);
  return {take_text(uri), user_initiated != FALSE};
}

std::vector<std::string> dropped_paths(ICoreWebView2WebMessageReceivedEventArgs* args) {
  std::vector<std::string> paths;
  ComPtr<ICoreWebView2WebMessageReceivedEventArgs2> with_objects;
  ComPtr<ICoreWebView2ObjectCollectionView> objects;
  if (FAILED(args->QueryInterface(IID_ICoreWebView2WebMessageReceivedEventArgs2,
                                  reinterpret_cast<void**>(with_objects.GetAddressOf()))) ||
      FAILED(with_objects->get_AdditionalObjects(objects.GetAddressOf())) || objects == nullptr) {
    return paths;
  }
  UINT32 count = 0;
  objects->get_Count(&count);
  for (UINT32 index = 0; index < count; ++index) {
    ComPtr<IUnknown> object;
    ComPtr<ICoreWebView2File> file;
    LPWSTR path = nullptr;
    if (SUCCEEDED(objects->GetValueAtIndex(index, object.GetAddressOf())) &&
        SUCCEEDED(object->QueryInterface(IID_ICoreWebView2File, reinterpret_cast<void**>(file.GetAddressOf()))) &&
        SUCCEEDED(file->get_Path(&path))) {
      paths.push_back(take_text(path));
    }
  }
  return paths;
}

const wchar_t* reason_phrase(int status) {
  switch (status) {
    case 200:
      return L"OK";
    case 404:
      return L"Not Found";
    default:
      return L"Internal Server Error";
  }
}

}  // namespace

WebView2Host::WebView2Host(HostOptions options)
    : WindowHost(std::move(options), [this](const DialogRequest& request, HostReply reply) {
        show_native_dialog(window_, request, std::move(reply));
      }) {}

std::expected<int, std::string> WebView2Host::run(const AppContext& context, const CommandDispatcher& dispatcher) {
  context_ = &context;
  const auto create = load_loader();
  if (!create) {
    fail(missing_runtime_text(context, create.error()));
    return std::unexpected(failure_);
  }
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {
    return std::unexpected(std::string("cannot start COM on the window's thread"));
  }
  channel_ = std::make_unique<PageChannel>(page_transport());
  router_.start(std::string(kOwnOrigin), dispatcher, *channel_);

  // The window comes once WebView2 is there: without the runtime the loader
  // refuses at once, and the person sees the message alone.
  const std::wstring data_folder = user_data_folder(context);
  const HRESULT started = (*create)(
      nullptr, data_folder.empty() ? nullptr : data_folder.c_str(), nullptr,
      callback<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
          IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
          [this](HRESULT result, ICoreWebView2Environment* environment) {
            return on_environment(result, environment);
          })
          .Get());
  if (FAILED(started) && failure_.empty()) fail(missing_runtime_text(context, started));
  if (!failure_.empty()) return std::unexpected(failure_);

  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  router_.stop();
  if (!failure_.empty()) return std::unexpected(failure_);
  return exit_code_.load();
}

void WebView2Host::exit(int code) {
  exit_code_.store(code);
  HWND window = live_window_.load();
  if (window == nullptr) std::_Exit(code);
  PostMessageW(window, kExitMessage, 0, 0);
}

HRESULT WebView2Host::on_environment(HRESULT result, ICoreWebView2Environment* environment) {
  if (FAILED(result) || environment == nullptr) {
    fail(missing_runtime_text(*context_, FAILED(result) ? result : E_POINTER));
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
    fail(missing_runtime_text(*context_, requested));
  } else if (failure_.empty()) {
    ShowWindow(window_, SW_SHOWDEFAULT);
    UpdateWindow(window_);
  }
  return S_OK;
}

std::expected<void, std::string> WebView2Host::create_window(const AppContext& context) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = window_procedure;
  window_class.hInstance = instance;
  window_class.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
  window_class.hIconSm = window_class.hIcon;
  window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  window_class.lpszClassName = kWindowClass;
  if (RegisterClassExW(&window_class) == 0) return std::unexpected(std::string("cannot register the window class"));
  // The title is the configuration's and stays so: the document's own title
  // never reaches the window.
  CreateWindowExW(0, kWindowClass, to_wide(context.window.title).c_str(), WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                  CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance, this);
  if (window_ == nullptr) return std::unexpected(std::string("cannot create the window"));
  const SIZE size = outer_size_for_client(window_, context.window.width, context.window.height);
  SetWindowPos(window_, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  live_window_.store(window_);
  return {};
}

LRESULT CALLBACK WebView2Host::window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* host = static_cast<WebView2Host*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    host->window_ = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(host));
  }
  auto* host = reinterpret_cast<WebView2Host*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (host == nullptr) return DefWindowProcW(window, message, wparam, lparam);
  return host->on_message(message, wparam, lparam);
}

LRESULT WebView2Host::on_message(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_GETMINMAXINFO: {
      const SIZE minimum = outer_size_for_client(window_, context_->window.min_width, context_->window.min_height);
      reinterpret_cast<MINMAXINFO*>(lparam)->ptMinTrackSize = {minimum.cx, minimum.cy};
      return 0;
    }
    case WM_DPICHANGED: {
      const RECT* suggested = reinterpret_cast<const RECT*>(lparam);
      SetWindowPos(window_, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                   suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_SIZE:
      fit_view();
      return 0;
    case kWakeMessage:
      // Items that come before the view wait in the channel for it.
      if (view_ != nullptr) channel_->drain();
      return 0;
    case kExitMessage:
      DestroyWindow(window_);
      return 0;
    case WM_DESTROY:
      live_window_.store(nullptr);
      if (controller_ != nullptr) controller_->Close();
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window_, message, wparam, lparam);
  }
}

void WebView2Host::fail(std::string message) {
  failure_ = std::move(message);
  if (options_.dialog_log) {
    // Test runs read the message instead of closing a message box.
    append_test_log_line(*options_.dialog_log,
                         to_compact_json(Json{{"kind", "startup-error"}, {"message", failure_}}));
  } else {
    MessageBoxW(window_, to_wide(failure_).c_str(), to_wide(context_->product_name).c_str(), MB_OK | MB_ICONERROR);
  }
  // The loop ends with the window, or at once when there is none yet.
  if (window_ != nullptr) {
    DestroyWindow(window_);
  } else {
    PostQuitMessage(0);
  }
}

HRESULT WebView2Host::on_controller(HRESULT result, ICoreWebView2Controller* controller) {
  if (FAILED(result) || controller == nullptr) {
    fail(missing_runtime_text(*context_, FAILED(result) ? result : E_POINTER));
    return S_OK;
  }
  if (window_ == nullptr || live_window_.load() == nullptr) return S_OK;  // closed meanwhile
  controller_ = controller;
  if (FAILED(controller_->get_CoreWebView2(view_.GetAddressOf())) || view_ == nullptr) {
    fail(missing_runtime_text(*context_, E_NOINTERFACE));
    return S_OK;
  }
  lock_down();
  subscribe();
  view_->AddScriptToExecuteOnDocumentCreated(to_wide(router_.bridge_script(kBridgeTransport)).c_str(), nullptr);
  view_->AddWebResourceRequestedFilter(kOwnRequests, COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
  fit_view();
  controller_->put_IsVisible(TRUE);
  view_->Navigate(to_wide(std::string(kOwnOrigin) + "/" + context_->window.start_page).c_str());
  controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
  channel_->drain();
  return S_OK;
}

void WebView2Host::lock_down() {
  // As on every system: no developer tools, no browser keys (reload, find,
  // print; editing keys stay), no context menu, no zoom, no status bar.
  ComPtr<ICoreWebView2Settings> settings;
  if (FAILED(view_->get_Settings(settings.GetAddressOf()))) return;
  settings->put_AreDevToolsEnabled(FALSE);
  settings->put_AreDefaultContextMenusEnabled(FALSE);
  settings->put_IsStatusBarEnabled(FALSE);
  settings->put_IsZoomControlEnabled(FALSE);
  ComPtr<ICoreWebView2Settings3> keys;
  if (SUCCEEDED(settings->QueryInterface(IID_ICoreWebView2Settings3, reinterpret_cast<void**>(keys.GetAddressOf())))) {
    keys->put_AreBrowserAcceleratorKeysEnabled(FALSE);
  }
}

void WebView2Host::subscribe() {
  EventRegistrationToken token{};
  view_->add_WebResourceRequested(
      callback<ICoreWebView2WebResourceRequestedEventHandler>(
          IID_ICoreWebView2WebResourceRequestedEventHandler,
          [this](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) { return on_resource_requested(args); })
          .Get(),
      &token);
  view_->add_WebMessageReceived(
      callback<ICoreWebView2WebMessageReceivedEventHandler>(
          IID_ICoreWebView2WebMessageReceivedEventHandler,
          [this](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) { return on_web_message(args); })
          .Get(),
      &token);
  view_->add_NavigationStarting(
      callback<ICoreWebView2NavigationStartingEventHandler>(
          IID_ICoreWebView2NavigationStartingEventHandler,
          [this](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) -> HRESULT {
            const auto [uri, user_initiated] = requested_navigation(args);
            if (router_.navigate(uri, false, user_initiated) == Navigation::refuse) args->put_Cancel(TRUE);
            return S_OK;
          })
          .Get(),
      &token);
  view_->add_NewWindowRequested(
      callback<ICoreWebView2NewWindowRequestedEventHandler>(
          IID_ICoreWebView2NewWindowRequestedEventHandler,
          [this](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) -> HRESULT {
            const auto [uri, user_initiated] = requested_navigation(args);
            router_.navigate(uri, true, user_initiated);
            args->put_Handled(TRUE);  // and no window is made
            return S_OK;
          })
          .Get(),
      &token);
  view_->add_PermissionRequested(
      callback<ICoreWebView2PermissionRequestedEventHandler>(
          IID_ICoreWebView2PermissionRequestedEventHandler,
          [](ICoreWebView2*, ICoreWebView2PermissionRequestedEventArgs* args) {
            return args->put_State(COREWEBVIEW2_PERMISSION_STATE_DENY);
          })
          .Get(),
      &token);
  ComPtr<ICoreWebView2_4> with_downloads;
  if (SUCCEEDED(view_->QueryInterface(IID_ICoreWebView2_4, reinterpret_cast<void**>(with_downloads.GetAddressOf())))) {
    with_downloads->add_DownloadStarting(
        callback<ICoreWebView2DownloadStartingEventHandler>(
            IID_ICoreWebView2DownloadStartingEventHandler,
            [](ICoreWebView2*, ICoreWebView2DownloadStartingEventArgs* args) { return args->put_Cancel(TRUE); })
            .Get(),
        &token);
  }
}

void WebView2Host::fit_view() {
  if (controller_ == nullptr) return;
  RECT bounds{};
  GetClientRect(window_, &bounds);
  controller_->put_Bounds(bounds);
}

PageTransport WebView2Host::page_transport() {
  return {
      .wake =
          [this] {
            if (HWND window = live_window_.load()) PostMessageW(window, kWakeMessage, 0, 0);
          },
      .send =
          [this](std::string batch) {
            // The page takes each batch as it comes; a page that is loading
            // drops it, as on every system.
            view_->PostWebMessageAsJson(to_wide(batch).c_str());
            channel_->batch_done();
          },
  };
}

HRESULT WebView2Host::on_resource_requested(ICoreWebView2WebResourceRequestedEventArgs* args) {
  ComPtr<ICoreWebView2WebResourceRequest> request;
  LPWSTR uri = nullptr;
  if (FAILED(args->get_Request(request.GetAddressOf())) || FAILED(request->get_Uri(&uri))) return S_OK;
  const ServedFile file = serve_url(*context_, take_text(uri), kOwnOrigin);
  ComPtr<IStream> body;
  body.Attach(SHCreateMemStream(reinterpret_cast<const BYTE*>(file.body.data()), static_cast<UINT>(file.body.size())));
  const std::wstring headers = L"Content-Type: " + to_wide(file.content_type);
  ComPtr<ICoreWebView2WebResourceResponse> response;
  if (SUCCEEDED(environment_->CreateWebResourceResponse(body.Get(), file.status, reason_phrase(file.status),
                                                        headers.c_str(), response.GetAddressOf()))) {
    args->put_Response(response.Get());
  }
  return S_OK;
}

HRESULT WebView2Host::on_web_message(ICoreWebView2WebMessageReceivedEventArgs* args) {
  LPWSTR source = nullptr;
  LPWSTR text = nullptr;
  if (FAILED(args->get_Source(&source))) return S_OK;
  const std::string page = take_text(source);
  if (FAILED(args->TryGetWebMessageAsString(&text))) return S_OK;  // not a string: not the bridge
  router_.receive(page, take_text(text), [args] { return dropped_paths(args); });
  return S_OK;
}

}  // namespace ks::host
