// The view's events: the page's messages, its navigations and new windows,
// permissions, downloads and the failure of the view's processes. What may
// open a modal loop (a dialog, the opener) or end the view goes to the
// window's loop (after_handler); each handler only reads its arguments and
// answers what WebView2 asks of it.
#include <utility>
#include <vector>

#include "native_dialogs.h"
#include "platform/windows/wide.h"
#include "webview2_host.h"
#include "webview2_loader.h"

namespace ks::host {
namespace {

using platform::windows::to_utf8;
using platform::windows::to_wide;

// Renderers ending before the page loaded again said it listens, in a row,
// after which no reload is tried.
constexpr int kReloadsWithoutPage = 3;
// After "wait", a page still busy is asked about again once this has passed.
constexpr auto kBusyQuestionAgainAfter = std::chrono::seconds(30);

// A text WebView2 allocated for us, freed here.
std::string take_text(LPWSTR text) {
  if (text == nullptr) return {};
  std::string utf8 = to_utf8(text);
  CoTaskMemFree(text);
  return utf8;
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

// The paths of the files a message carries (a drop), read while its handler
// runs: the arguments do not outlive it.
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

}  // namespace

HRESULT WebView2Host::subscribe() {
  EventRegistrationToken token{};
  const HRESULT subscribed = first_failure({
      view_->add_WebResourceRequested(callback<ICoreWebView2WebResourceRequestedEventHandler>(
                                          IID_ICoreWebView2WebResourceRequestedEventHandler,
                                          [this](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
                                            return on_resource_requested(args);
                                          })
                                          .Get(),
                                      &token),
      view_->add_WebMessageReceived(
          callback<ICoreWebView2WebMessageReceivedEventHandler>(
              IID_ICoreWebView2WebMessageReceivedEventHandler,
              [this](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) { return on_web_message(args); })
              .Get(),
          &token),
      view_->add_NavigationStarting(callback<ICoreWebView2NavigationStartingEventHandler>(
                                        IID_ICoreWebView2NavigationStartingEventHandler,
                                        [this](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
                                          return on_navigation_starting(args);
                                        })
                                        .Get(),
                                    &token),
      view_->add_NewWindowRequested(
          callback<ICoreWebView2NewWindowRequestedEventHandler>(
              IID_ICoreWebView2NewWindowRequestedEventHandler,
              [this](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) { return on_new_window(args); })
              .Get(),
          &token),
      view_->add_ProcessFailed(
          callback<ICoreWebView2ProcessFailedEventHandler>(
              IID_ICoreWebView2ProcessFailedEventHandler,
              [this](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) { return on_process_failed(args); })
              .Get(),
          &token),
      view_->add_PermissionRequested(callback<ICoreWebView2PermissionRequestedEventHandler>(
                                         IID_ICoreWebView2PermissionRequestedEventHandler,
                                         [](ICoreWebView2*, ICoreWebView2PermissionRequestedEventArgs* args) {
                                           return args->put_State(COREWEBVIEW2_PERMISSION_STATE_DENY);
                                         })
                                         .Get(),
                                     &token),
  });
  if (FAILED(subscribed)) return subscribed;
  // Downloads come with ICoreWebView2_4; an older runtime has none to refuse.
  ComPtr<ICoreWebView2_4> with_downloads;
  if (FAILED(view_->QueryInterface(IID_ICoreWebView2_4, reinterpret_cast<void**>(with_downloads.GetAddressOf())))) {
    return S_OK;
  }
  return with_downloads->add_DownloadStarting(
      callback<ICoreWebView2DownloadStartingEventHandler>(
          IID_ICoreWebView2DownloadStartingEventHandler,
          [](ICoreWebView2*, ICoreWebView2DownloadStartingEventArgs* args) { return args->put_Cancel(TRUE); })
          .Get(),
      &token);
}

HRESULT WebView2Host::on_web_message(ICoreWebView2WebMessageReceivedEventArgs* args) {
  LPWSTR source = nullptr;
  LPWSTR text = nullptr;
  if (FAILED(args->get_Source(&source))) return S_OK;
  std::string page = take_text(source);
  if (FAILED(args->TryGetWebMessageAsString(&text))) return S_OK;  // not a string: not the bridge
  std::string message = take_text(text);
  if (is_page_ready_notice(message)) {
    if (router_.is_own_page(page)) after_handler([this] { page_ready(); });
    return S_OK;
  }
  after_handler([this, page = std::move(page), message = std::move(message), paths = dropped_paths(args)] {
    router_.receive(page, message, [&paths] { return paths; });
  });
  return S_OK;
}

// The own pages load; anything else is refused here, and the opener (a link
// the person followed) runs once the handler returned.
HRESULT WebView2Host::on_navigation_starting(ICoreWebView2NavigationStartingEventArgs* args) {
  auto [uri, user_initiated] = requested_navigation(args);
  if (router_.is_own_page(uri)) {
    page_ready_ = false;  // a new document: its bridge says when it listens
    return S_OK;
  }
  args->put_Cancel(TRUE);
  after_handler([this, uri = std::move(uri), user_initiated] { router_.navigate(uri, false, user_initiated); });
  return S_OK;
}

HRESULT WebView2Host::on_new_window(ICoreWebView2NewWindowRequestedEventArgs* args) {
  auto [uri, user_initiated] = requested_navigation(args);
  args->put_Handled(TRUE);  // and no window is made
  after_handler([this, uri = std::move(uri), user_initiated] { router_.navigate(uri, true, user_initiated); });
  return S_OK;
}

// "COREWEBVIEW2_PROCESS_FAILED_KIND": a page whose renderer ended is loaded
// again (its state lives in the core); a busy renderer is given time (the
// notice comes every few seconds while it is busy): the person is asked
// whether to wait or to reload. Without the browser process the view is
// closed for good, so the program says so and closes. The other processes
// come back by themselves.
HRESULT WebView2Host::on_process_failed(ICoreWebView2ProcessFailedEventArgs* args) {
  COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
  if (FAILED(args->get_ProcessFailedKind(&kind))) return S_OK;
  switch (kind) {
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED:
      // The document is gone: nothing goes to the page until the one loaded
      // again says it listens.
      page_ready_ = false;
      after_handler([this] { reload_after_renderer_ended(); });
      break;
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE:
      if (!busy_question_pending_ && std::chrono::steady_clock::now() >= busy_question_again_) {
        busy_question_pending_ = true;
        after_handler([this] { ask_about_busy_page(); });
      }
      break;
    case COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED: fail(browser_exited_text(*context_)); break;
    default: break;
  }
  return S_OK;
}

// A renderer that ends again before each page loaded again said it listens
// is given up after kReloadsWithoutPage tries, with a message.
void WebView2Host::reload_after_renderer_ended() {
  if (reloads_stopped_) return;
  if (reloads_without_page_ == kReloadsWithoutPage) {
    reloads_stopped_ = true;
    MessageBoxW(window_, to_wide(renderer_keeps_ending_text(*context_)).c_str(),
                to_wide(context_->product_name).c_str(), MB_OK | MB_ICONERROR);
    return;
  }
  ++reloads_without_page_;
  navigate_home();
}

// The person chooses; waiting (the default, also Esc) asks again only once
// kBusyQuestionAgainAfter has passed.
void WebView2Host::ask_about_busy_page() {
  const bool reload = ask_to_reload_busy_page(window_, context_->product_name, busy_page_question_text(*context_));
  busy_question_pending_ = false;
  busy_question_again_ = std::chrono::steady_clock::now() + kBusyQuestionAgainAfter;
  if (reload) navigate_home();
}

}  // namespace ks::host
