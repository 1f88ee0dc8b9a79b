#pragma once
// The loader stand-in's environment, controller and web view: they take what
// the window host sets up (settings, scripts, resource filters, handlers,
// bounds, focus, visibility, position notices), log it, and let the page
// player (page_player.h) act as the page would: navigations, resource
// requests, messages, the lockdown events and a failing renderer.
// As WebView2 is documented to behave, and logged as
// {"call":"fault","what":…} where the host breaks a rule:
//   every completion comes later, from the window's loop (window_thread.h);
//   a navigation before the completion of every added script is refused
//   (the script would not run in the document);
//   a message posted while the document's bridge does not listen (before the
//   page said it is ready, after a navigation or a failed renderer) is lost.
// Window thread only.
#include <memory>
#include <string>
#include <vector>

#include "com_object.h"
#include "page_objects.h"

namespace ks::standin {

class PagePlayer;

class Environment final : public ComObject<ICoreWebView2Environment, &IID_ICoreWebView2Environment> {
 public:
  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override;
  HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
                                                      ICoreWebView2WebResourceResponse** response) override;
  HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR* version) override;
  KS_EVENT(NewBrowserVersionAvailable, ICoreWebView2NewBrowserVersionAvailableEventHandler)

 private:
  Subscriptions subscriptions_;
};

class WebView final
    : public ComObject<ICoreWebView2_11, &IID_ICoreWebView2, &IID_ICoreWebView2_2, &IID_ICoreWebView2_3,
                       &IID_ICoreWebView2_4, &IID_ICoreWebView2_5, &IID_ICoreWebView2_6, &IID_ICoreWebView2_7,
                       &IID_ICoreWebView2_8, &IID_ICoreWebView2_9, &IID_ICoreWebView2_10, &IID_ICoreWebView2_11> {
 public:
  WebView(ComPtr<ICoreWebView2Environment> environment, HWND parent);
  ~WebView() override;

  HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) override;
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) override { return hand_out(source_, uri); }
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override;
  HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) override;
  HRESULT STDMETHODCALLTYPE RemoveScriptToExecuteOnDocumentCreated(LPCWSTR id) override;
  HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) override;
  HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR text) override;
  HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(LPCWSTR uri,
                                                          COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override;
  HRESULT STDMETHODCALLTYPE RemoveWebResourceRequestedFilter(LPCWSTR uri,
                                                             COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override;
  HRESULT STDMETHODCALLTYPE get_Environment(ICoreWebView2Environment** environment) override;

  KS_EVENT(NavigationStarting, ICoreWebView2NavigationStartingEventHandler)
  KS_EVENT(ContentLoading, ICoreWebView2ContentLoadingEventHandler)
  KS_EVENT(SourceChanged, ICoreWebView2SourceChangedEventHandler)
  KS_EVENT(HistoryChanged, ICoreWebView2HistoryChangedEventHandler)
  KS_EVENT(NavigationCompleted, ICoreWebView2NavigationCompletedEventHandler)
  KS_EVENT(FrameNavigationStarting, ICoreWebView2NavigationStartingEventHandler)
  KS_EVENT(FrameNavigationCompleted, ICoreWebView2NavigationCompletedEventHandler)
  KS_EVENT(ScriptDialogOpening, ICoreWebView2ScriptDialogOpeningEventHandler)
  KS_EVENT(PermissionRequested, ICoreWebView2PermissionRequestedEventHandler)
  KS_EVENT(ProcessFailed, ICoreWebView2ProcessFailedEventHandler)
  KS_EVENT(WebMessageReceived, ICoreWebView2WebMessageReceivedEventHandler)
  KS_EVENT(NewWindowRequested, ICoreWebView2NewWindowRequestedEventHandler)
  KS_EVENT(DocumentTitleChanged, ICoreWebView2DocumentTitleChangedEventHandler)
  KS_EVENT(ContainsFullScreenElementChanged, ICoreWebView2ContainsFullScreenElementChangedEventHandler)
  KS_EVENT(WebResourceRequested, ICoreWebView2WebResourceRequestedEventHandler)
  KS_EVENT(WindowCloseRequested, ICoreWebView2WindowCloseRequestedEventHandler)
  KS_EVENT(WebResourceResponseReceived, ICoreWebView2WebResourceResponseReceivedEventHandler)
  KS_EVENT(DOMContentLoaded, ICoreWebView2DOMContentLoadedEventHandler)
  KS_EVENT(FrameCreated, ICoreWebView2FrameCreatedEventHandler)
  KS_EVENT(DownloadStarting, ICoreWebView2DownloadStartingEventHandler)
  KS_EVENT(ClientCertificateRequested, ICoreWebView2ClientCertificateRequestedEventHandler)
  KS_EVENT(IsMutedChanged, ICoreWebView2IsMutedChangedEventHandler)
  KS_EVENT(IsDocumentPlayingAudioChanged, ICoreWebView2IsDocumentPlayingAudioChangedEventHandler)
  KS_EVENT(IsDefaultDownloadDialogOpenChanged, ICoreWebView2IsDefaultDownloadDialogOpenChangedEventHandler)
  KS_EVENT(BasicAuthenticationRequested, ICoreWebView2BasicAuthenticationRequestedEventHandler)
  KS_EVENT(ContextMenuRequested, ICoreWebView2ContextMenuRequestedEventHandler)

  KS_UNSUPPORTED(NavigateToString, (LPCWSTR))
  KS_UNSUPPORTED(ExecuteScript, (LPCWSTR, ICoreWebView2ExecuteScriptCompletedHandler*))
  KS_UNSUPPORTED(CapturePreview,
                 (COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT, IStream*, ICoreWebView2CapturePreviewCompletedHandler*))
  KS_UNSUPPORTED(Reload, ())
  KS_UNSUPPORTED(CallDevToolsProtocolMethod,
                 (LPCWSTR, LPCWSTR, ICoreWebView2CallDevToolsProtocolMethodCompletedHandler*))
  KS_UNSUPPORTED(get_BrowserProcessId, (UINT32*))
  KS_UNSUPPORTED(get_CanGoBack, (BOOL*))
  KS_UNSUPPORTED(get_CanGoForward, (BOOL*))
  KS_UNSUPPORTED(GoBack, ())
  KS_UNSUPPORTED(GoForward, ())
  KS_UNSUPPORTED(GetDevToolsProtocolEventReceiver, (LPCWSTR, ICoreWebView2DevToolsProtocolEventReceiver**))
  KS_UNSUPPORTED(Stop, ())
  KS_UNSUPPORTED(get_DocumentTitle, (LPWSTR*))
  KS_UNSUPPORTED(AddHostObjectToScript, (LPCWSTR, VARIANT*))
  KS_UNSUPPORTED(RemoveHostObjectFromScript, (LPCWSTR))
  KS_UNSUPPORTED(OpenDevToolsWindow, ())
  KS_UNSUPPORTED(get_ContainsFullScreenElement, (BOOL*))
  KS_UNSUPPORTED(NavigateWithWebResourceRequest, (ICoreWebView2WebResourceRequest*))
  KS_UNSUPPORTED(get_CookieManager, (ICoreWebView2CookieManager**))
  KS_UNSUPPORTED(TrySuspend, (ICoreWebView2TrySuspendCompletedHandler*))
  KS_UNSUPPORTED(Resume, ())
  KS_UNSUPPORTED(get_IsSuspended, (BOOL*))
  KS_UNSUPPORTED(SetVirtualHostNameToFolderMapping, (LPCWSTR, LPCWSTR, COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND))
  KS_UNSUPPORTED(ClearVirtualHostNameToFolderMapping, (LPCWSTR))
  KS_UNSUPPORTED(OpenTaskManagerWindow, ())
  KS_UNSUPPORTED(PrintToPdf, (LPCWSTR, ICoreWebView2PrintSettings*, ICoreWebView2PrintToPdfCompletedHandler*))
  KS_UNSUPPORTED(get_IsMuted, (BOOL*))
  KS_UNSUPPORTED(put_IsMuted, (BOOL))
  KS_UNSUPPORTED(get_IsDocumentPlayingAudio, (BOOL*))
  KS_UNSUPPORTED(get_IsDefaultDownloadDialogOpen, (BOOL*))
  KS_UNSUPPORTED(OpenDefaultDownloadDialog, ())
  KS_UNSUPPORTED(CloseDefaultDownloadDialog, ())
  KS_UNSUPPORTED(get_DefaultDownloadDialogCornerAlignment, (COREWEBVIEW2_DEFAULT_DOWNLOAD_DIALOG_CORNER_ALIGNMENT*))
  KS_UNSUPPORTED(put_DefaultDownloadDialogCornerAlignment, (COREWEBVIEW2_DEFAULT_DOWNLOAD_DIALOG_CORNER_ALIGNMENT))
  KS_UNSUPPORTED(get_DefaultDownloadDialogMargin, (POINT*))
  KS_UNSUPPORTED(put_DefaultDownloadDialogMargin, (POINT))
  KS_UNSUPPORTED(CallDevToolsProtocolMethodForSession,
                 (LPCWSTR, LPCWSTR, LPCWSTR, ICoreWebView2CallDevToolsProtocolMethodCompletedHandler*))

  // What the page does, as the page player asks. Each logs what the host did.
  // A navigation of the page, or one the person started (a link clicked);
  // true: the host let it go on.
  bool start_navigation(const std::wstring& uri, bool user_initiated = false);
  // The host's response to a request of the page, or null when no filter
  // of the host covers the URI (the request would go to the network).
  ComPtr<ResourceRequestedArgs> request_resource(const std::wstring& uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context);
  void post_message(const std::wstring& source, const std::wstring& text, std::vector<std::wstring> dropped_paths);
  void request_new_window(const std::wstring& uri);
  void request_permission(const std::wstring& uri, COREWEBVIEW2_PERMISSION_KIND kind);
  void start_download();
  // A right-click in an editable field, over selected text elsewhere, or
  // elsewhere: the menu the runtime offers there, as the host leaves it.
  void request_context_menu(bool editable, bool selection);
  // The document's bridge listens (the page posted its ready notice).
  void page_listens() { listening_ = true; }
  // The renderer of the page fails: ProcessFailed with `kind`; unless it is
  // only busy, the document is gone until the host navigates again.
  void fail_process(COREWEBVIEW2_PROCESS_FAILED_KIND kind);
  // The text of the last script the host injects into every document.
  std::wstring injected_script() const { return scripts_.empty() ? L"" : scripts_.back(); }
  HWND parent() const { return parent_; }
  void close();

 private:
  bool filtered(const std::wstring& uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) const;

  ComPtr<ICoreWebView2Environment> environment_;
  HWND parent_;
  ComPtr<Settings> settings_ = make_object<Settings>();
  Subscriptions subscriptions_;
  std::wstring source_ = L"about:blank";
  std::vector<std::wstring> scripts_;
  size_t scripts_completed_ = 0;
  bool listening_ = false;
  std::vector<std::pair<std::wstring, COREWEBVIEW2_WEB_RESOURCE_CONTEXT>> filters_;
  std::unique_ptr<PagePlayer> player_;
};

class Controller final : public ComObject<ICoreWebView2Controller, &IID_ICoreWebView2Controller> {
 public:
  Controller(ComPtr<ICoreWebView2Environment> environment, HWND parent)
      : parent_(parent), view_(make_object<WebView>(std::move(environment), parent)) {}

  HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* visible) override { return hand_out_value(visible_, visible); }
  HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) override;
  HRESULT STDMETHODCALLTYPE get_Bounds(RECT* bounds) override { return hand_out_value(bounds_, bounds); }
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) override;
  HRESULT STDMETHODCALLTYPE get_ZoomFactor(double* factor) override { return hand_out_value(zoom_, factor); }
  HRESULT STDMETHODCALLTYPE put_ZoomFactor(double factor) override { return store(factor, zoom_); }
  HRESULT STDMETHODCALLTYPE SetBoundsAndZoomFactor(RECT bounds, double factor) override;
  HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) override;
  HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND* parent) override { return hand_out_value(parent_, parent); }
  HRESULT STDMETHODCALLTYPE put_ParentWindow(HWND parent) override { return store(parent, parent_); }
  HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override;
  HRESULT STDMETHODCALLTYPE Close() override;
  HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** view) override { return hand_out(view_, view); }
  KS_EVENT(ZoomFactorChanged, ICoreWebView2ZoomFactorChangedEventHandler)
  KS_EVENT(MoveFocusRequested, ICoreWebView2MoveFocusRequestedEventHandler)
  KS_EVENT(GotFocus, ICoreWebView2FocusChangedEventHandler)
  KS_EVENT(LostFocus, ICoreWebView2FocusChangedEventHandler)
  KS_EVENT(AcceleratorKeyPressed, ICoreWebView2AcceleratorKeyPressedEventHandler)

 private:
  HWND parent_;
  ComPtr<WebView> view_;
  Subscriptions subscriptions_;
  RECT bounds_{};
  BOOL visible_ = TRUE;
  double zoom_ = 1.0;
};

}  // namespace ks::standin
