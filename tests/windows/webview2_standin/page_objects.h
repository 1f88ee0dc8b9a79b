/*
 * Implements, as COM classes over ComObject, the settings object, the resource request and
 * response, and the arguments passed to the host's event handlers. What a handler may ask is
 * mostly fixed at construction; what it decides goes in through put_ methods and stays in fields
 * that accessors such as cancelled(), handled() and response() read without COM. Getters go
 * through hand_out or hand_out_value: a null out-parameter gives E_POINTER, strings leave as
 * copies the caller frees, and objects leave with an added reference. Some arguments own further
 * objects: MessageArgs holds a list of DroppedFile, and ContextMenuArgs a MenuTarget and
 * MenuItems.
 */
#pragma once
// The small objects the loader stand-in hands the window host: the settings,
// a resource request and its response, and the arguments of every event the
// stand-in raises. Each keeps what the host set on it for the page player to
// read back. Window thread only.
#include <map>
#include <string>
#include <vector>

#include "com_object.h"

namespace ks::standin {

// Derives from the newest interface of the chain and lists the IIDs of all six, so a query for an
// older or newer one of them is answered by this same object. An interface added to the chain
// needs its IID here as well as its methods below.
class Settings final : public ComObject<ICoreWebView2Settings6, &IID_ICoreWebView2Settings, &IID_ICoreWebView2Settings2,
                                        &IID_ICoreWebView2Settings3, &IID_ICoreWebView2Settings4,
                                        &IID_ICoreWebView2Settings5, &IID_ICoreWebView2Settings6> {
 public:
// A switch of the web view: read back as set, each put logged.
#define KS_SWITCH(name)                                                                    \
  HRESULT STDMETHODCALLTYPE get_##name(BOOL* value) override { return get(#name, value); } \
  HRESULT STDMETHODCALLTYPE put_##name(BOOL value) override { return put(#name, value); }
  // Expands to get_IsScriptEnabled and put_IsScriptEnabled, both using the key "IsScriptEnabled".
  // Callers of on() must pass that same spelling, because an unknown key reads as on.
  KS_SWITCH(IsScriptEnabled)
  KS_SWITCH(IsWebMessageEnabled)
  KS_SWITCH(AreDefaultScriptDialogsEnabled)
  KS_SWITCH(IsStatusBarEnabled)
  KS_SWITCH(AreDevToolsEnabled)
  KS_SWITCH(AreDefaultContextMenusEnabled)
  KS_SWITCH(AreHostObjectsAllowed)
  KS_SWITCH(IsZoomControlEnabled)
  KS_SWITCH(IsBuiltInErrorPageEnabled)
  KS_SWITCH(AreBrowserAcceleratorKeysEnabled)
  KS_SWITCH(IsPasswordAutosaveEnabled)
  KS_SWITCH(IsGeneralAutofillEnabled)
  KS_SWITCH(IsPinchZoomEnabled)
  KS_SWITCH(IsSwipeNavigationEnabled)
#undef KS_SWITCH
  KS_UNSUPPORTED(get_UserAgent, (LPWSTR*))
  KS_UNSUPPORTED(put_UserAgent, (LPCWSTR))

  // Whether the switch is on (unset: the runtime's default, on).
  bool on(const char* name) const {
    auto found = values_.find(name);
    // The end() test has to come first: it gives the default and keeps the right side from reading
    // through an end iterator.
    return found == values_.end() || found->second;
  }

 private:
  HRESULT get(const char* name, BOOL* value);
  // Can fail: when refusal() answers with a failure code for "put_" plus the name, that code is
  // returned and the stored value stays as it was.
  HRESULT put(const char* name, BOOL value);
  std::map<std::string, bool> values_;  // unset: on, as the runtime's defaults
};

// A request with a fixed address and method. The body and headers are unsupported, so a handler
// has to decide from the URI, the method and the context in ResourceRequestedArgs.
class ResourceRequest final : public ComObject<ICoreWebView2WebResourceRequest, &IID_ICoreWebView2WebResourceRequest> {
 public:
  explicit ResourceRequest(std::wstring uri) : uri_(std::move(uri)) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return hand_out(uri_, uri); }
  HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* method) override { return hand_out(L"GET", method); }
  KS_UNSUPPORTED(put_Uri, (LPCWSTR))
  KS_UNSUPPORTED(put_Method, (LPCWSTR))
  KS_UNSUPPORTED(get_Content, (IStream**))
  KS_UNSUPPORTED(put_Content, (IStream*))
  KS_UNSUPPORTED(get_Headers, (ICoreWebView2HttpRequestHeaders**))

 private:
  std::wstring uri_;
};

// Made by the environment from the host's stream, status, reason and headers.
class ResourceResponse final
    : public ComObject<ICoreWebView2WebResourceResponse, &IID_ICoreWebView2WebResourceResponse> {
 public:
  // The stream may be null, which read_content() treats as an empty body. Otherwise content_ takes
  // its own reference, so the stream lives at least as long as the response holds it.
  ResourceResponse(IStream* content, int status, std::wstring reason, std::wstring headers)
      : content_(content), status_(status), reason_(std::move(reason)), headers_(std::move(headers)) {}
  HRESULT STDMETHODCALLTYPE get_Content(IStream** content) override { return hand_out(content_, content); }
  // Assigning to the ComPtr takes a reference on the new stream and releases the old one. A null
  // argument removes the body.
  HRESULT STDMETHODCALLTYPE put_Content(IStream* content) override { return store(content, content_); }
  HRESULT STDMETHODCALLTYPE get_StatusCode(int* status) override { return hand_out_value(status_, status); }
  HRESULT STDMETHODCALLTYPE put_StatusCode(int status) override { return store(status, status_); }
  HRESULT STDMETHODCALLTYPE get_ReasonPhrase(LPWSTR* reason) override { return hand_out(reason_, reason); }
  HRESULT STDMETHODCALLTYPE put_ReasonPhrase(LPCWSTR reason) override;
  KS_UNSUPPORTED(get_Headers, (ICoreWebView2HttpResponseHeaders**))

  // The content read whole (nothing when the host gave no stream).
  std::string read_content() const;
  // The value of the Content-Type header ("" when there is none).
  std::string content_type() const;
  int status() const { return status_; }

 private:
  ComPtr<IStream> content_;
  int status_;
  std::wstring reason_;
  // Raw header text, with lines separated by CRLF as content_type() expects. Nothing changes it
  // after construction.
  std::wstring headers_;
};

// Carries one request to the host and the host's answer back. The request object is built here
// from the URI, while the response stays empty until the handler calls put_Response.
class ResourceRequestedArgs final
    : public ComObject<ICoreWebView2WebResourceRequestedEventArgs, &IID_ICoreWebView2WebResourceRequestedEventArgs> {
 public:
  ResourceRequestedArgs(std::wstring uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context)
      : request_(make_object<ResourceRequest>(std::move(uri))), context_(context) {}
  HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) override {
    return hand_out(request_, request);
  }
  // Before a response is put, this succeeds and hands out null, so a caller must test the pointer
  // as well as the result.
  HRESULT STDMETHODCALLTYPE get_Response(ICoreWebView2WebResourceResponse** response) override {
    return hand_out(response_, response);
  }
  HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) override;
  HRESULT STDMETHODCALLTYPE get_ResourceContext(COREWEBVIEW2_WEB_RESOURCE_CONTEXT* context) override {
    return hand_out_value(context_, context);
  }
  KS_UNSUPPORTED(GetDeferral, (ICoreWebView2Deferral**))

  // The response the host put, if it is one of the environment's.
  ResourceResponse* response() const { return static_cast<ResourceResponse*>(response_.Get()); }

 private:
  ComPtr<ICoreWebView2WebResourceRequest> request_;
  // Must be null or a ResourceResponse, because response() casts down to that class without a
  // check. The ComPtr keeps the response alive after the handler has dropped its own reference.
  ComPtr<ICoreWebView2WebResourceResponse> response_;
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT context_;
};

// One dropped file, known by its path. ObjectList holds it as a plain IUnknown, so the host has to
// query for ICoreWebView2File before it can read the path.
class DroppedFile final : public ComObject<ICoreWebView2File, &IID_ICoreWebView2File> {
 public:
  explicit DroppedFile(std::wstring path) : path_(std::move(path)) {}
  HRESULT STDMETHODCALLTYPE get_Path(LPWSTR* path) override { return hand_out(path_, path); }

 private:
  std::wstring path_;
};

// A read-only list: its size is settled at construction, so an index below the count stays good
// for the object's life. Items are kept as IUnknown, the type the collection interface hands out.
class ObjectList final : public ComObject<ICoreWebView2ObjectCollectionView, &IID_ICoreWebView2ObjectCollectionView> {
 public:
  explicit ObjectList(std::vector<ComPtr<IUnknown>> items) : items_(std::move(items)) {}
  HRESULT STDMETHODCALLTYPE get_Count(UINT32* count) override {
    return hand_out_value(static_cast<UINT32>(items_.size()), count);
  }
  HRESULT STDMETHODCALLTYPE GetValueAtIndex(UINT32 index, IUnknown** item) override;

 private:
  std::vector<ComPtr<IUnknown>> items_;
};

// A message the page posts: a string, from `source`, with the files dropped.
class MessageArgs final
    : public ComObject<ICoreWebView2WebMessageReceivedEventArgs2, &IID_ICoreWebView2WebMessageReceivedEventArgs,
                       &IID_ICoreWebView2WebMessageReceivedEventArgs2> {
 public:
  // Turns each dropped path into a DroppedFile and wraps them all in one ObjectList, in the order
  // given.
  MessageArgs(std::wstring source, std::wstring text, std::vector<std::wstring> dropped_paths);
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) override { return hand_out(source_, source); }
  HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* json) override {
    // The message is a string, so its JSON form is a quoted and escaped literal: the text say "hi"
    // becomes "say \"hi\"". Json works in UTF-8, hence the conversion there and back.
    return hand_out(wide(Json(utf8(text_)).dump()), json);
  }
  // Hands out the text as it was posted, without the quotes and escapes of the JSON form.
  HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* text) override { return hand_out(text_, text); }
  HRESULT STDMETHODCALLTYPE get_AdditionalObjects(ICoreWebView2ObjectCollectionView** objects) override {
    return hand_out(objects_, objects);
  }

 private:
  std::wstring source_;
  std::wstring text_;
  // Set by the constructor and never null, so a message without files has a list whose count is 0.
  ComPtr<ICoreWebView2ObjectCollectionView> objects_;
};

// Describes one navigation and records whether the host stops it. The handler calls put_Cancel,
// and cancelled() gives the result once the handler has run; without a call the navigation counts
// as not cancelled.
class NavigationArgs final
    : public ComObject<ICoreWebView2NavigationStartingEventArgs, &IID_ICoreWebView2NavigationStartingEventArgs> {
 public:
  NavigationArgs(std::wstring uri, bool user_initiated) : uri_(std::move(uri)), user_initiated_(user_initiated) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return hand_out(uri_, uri); }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override {
    // The explicit BOOL is needed: the field is a bool and the out-parameter a BOOL pointer, so
    // the template type could not be deduced from both.
    return hand_out_value<BOOL>(user_initiated_, value);
  }
  HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL* value) override { return hand_out_value<BOOL>(FALSE, value); }
  HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) override { return hand_out_value(cancel_, cancel); }
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override { return store(cancel, cancel_); }
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override;
  KS_UNSUPPORTED(get_RequestHeaders, (ICoreWebView2HttpRequestHeaders**))

  bool cancelled() const { return cancel_; }

 private:
  std::wstring uri_;
  bool user_initiated_;
  BOOL cancel_ = FALSE;
};

// A request for a new window, with two separate answers: the host may mark it handled, and it may
// supply a web view of its own. handled() and new_window_given() report them independently, so
// neither implies the other.
class NewWindowArgs final
    : public ComObject<ICoreWebView2NewWindowRequestedEventArgs, &IID_ICoreWebView2NewWindowRequestedEventArgs> {
 public:
  explicit NewWindowArgs(std::wstring uri) : uri_(std::move(uri)) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return hand_out(uri_, uri); }
  // Keeps a reference to the given view for as long as these arguments live; passing null clears
  // it, and new_window_given() is then false.
  HRESULT STDMETHODCALLTYPE put_NewWindow(ICoreWebView2* view) override { return store(view, new_window_); }
  HRESULT STDMETHODCALLTYPE get_NewWindow(ICoreWebView2** view) override { return hand_out(new_window_, view); }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override { return store(handled, handled_); }
  HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) override { return hand_out_value(handled_, handled); }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override { return hand_out_value<BOOL>(FALSE, value); }
  KS_UNSUPPORTED(GetDeferral, (ICoreWebView2Deferral**))
  KS_UNSUPPORTED(get_WindowFeatures, (ICoreWebView2WindowFeatures**))

  bool handled() const { return handled_; }
  bool new_window_given() const { return new_window_ != nullptr; }

 private:
  std::wstring uri_;
  BOOL handled_ = FALSE;
  ComPtr<ICoreWebView2> new_window_;
};

// Asks the host about one permission for one address. The decision arrives through put_State and
// is read with state().
class PermissionArgs final
    : public ComObject<ICoreWebView2PermissionRequestedEventArgs, &IID_ICoreWebView2PermissionRequestedEventArgs> {
 public:
  PermissionArgs(std::wstring uri, COREWEBVIEW2_PERMISSION_KIND kind) : uri_(std::move(uri)), kind_(kind) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return hand_out(uri_, uri); }
  HRESULT STDMETHODCALLTYPE get_PermissionKind(COREWEBVIEW2_PERMISSION_KIND* kind) override {
    return hand_out_value(kind_, kind);
  }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override { return hand_out_value<BOOL>(FALSE, value); }
  HRESULT STDMETHODCALLTYPE get_State(COREWEBVIEW2_PERMISSION_STATE* state) override {
    return hand_out_value(state_, state);
  }
  HRESULT STDMETHODCALLTYPE put_State(COREWEBVIEW2_PERMISSION_STATE state) override { return store(state, state_); }
  KS_UNSUPPORTED(GetDeferral, (ICoreWebView2Deferral**))

  COREWEBVIEW2_PERMISSION_STATE state() const { return state_; }

 private:
  std::wstring uri_;
  COREWEBVIEW2_PERMISSION_KIND kind_;
  // Starts at DEFAULT, so a request the handler left alone can be told apart from one it allowed
  // or denied.
  COREWEBVIEW2_PERMISSION_STATE state_ = COREWEBVIEW2_PERMISSION_STATE_DEFAULT;
};

// Needs no constructor arguments, as it tells the host nothing about the download: the operation
// and the result path are unsupported. The host can still cancel it or mark it handled.
class DownloadArgs final
    : public ComObject<ICoreWebView2DownloadStartingEventArgs, &IID_ICoreWebView2DownloadStartingEventArgs> {
 public:
  HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) override { return hand_out_value(cancel_, cancel); }
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override { return store(cancel, cancel_); }
  HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) override { return hand_out_value(handled_, handled); }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override { return store(handled, handled_); }
  KS_UNSUPPORTED(get_DownloadOperation, (ICoreWebView2DownloadOperation**))
  KS_UNSUPPORTED(get_ResultFilePath, (LPWSTR*))
  KS_UNSUPPORTED(put_ResultFilePath, (LPCWSTR))
  KS_UNSUPPORTED(GetDeferral, (ICoreWebView2Deferral**))

  bool cancelled() const { return cancel_; }

 private:
  BOOL cancel_ = FALSE;
  // Read back through get_Handled; cancelled() looks at cancel_ alone, so marking a download
  // handled does not cancel it.
  BOOL handled_ = FALSE;
};

// One entry of a context menu, known by its name.
class MenuItem final : public ComObject<ICoreWebView2ContextMenuItem, &IID_ICoreWebView2ContextMenuItem> {
 public:
  explicit MenuItem(std::wstring name) : name_(std::move(name)) {}
  HRESULT STDMETHODCALLTYPE get_Name(LPWSTR* name) override { return hand_out(name_, name); }
  KS_UNSUPPORTED(get_Label, (LPWSTR*))
  KS_UNSUPPORTED(get_CommandId, (INT32*))
  KS_UNSUPPORTED(get_ShortcutKeyDescription, (LPWSTR*))
  KS_UNSUPPORTED(get_Icon, (IStream**))
  KS_UNSUPPORTED(get_Kind, (COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND*))
  KS_UNSUPPORTED(put_IsEnabled, (BOOL))
  KS_UNSUPPORTED(get_IsEnabled, (BOOL*))
  KS_UNSUPPORTED(put_IsChecked, (BOOL))
  KS_UNSUPPORTED(get_IsChecked, (BOOL*))
  KS_UNSUPPORTED(get_Children, (ICoreWebView2ContextMenuItemCollection**))
  KS_UNSUPPORTED(add_CustomItemSelected, (ICoreWebView2CustomItemSelectedEventHandler*, EventRegistrationToken*))
  KS_UNSUPPORTED(remove_CustomItemSelected, (EventRegistrationToken))

  std::string name() const { return utf8(name_); }

 private:
  // Kept wide, as get_Name hands it out; name() converts to UTF-8 for use in Json.
  std::wstring name_;
};

// The menu's entries, which the host edits in place. It can remove entries but not insert them, so
// the list only shrinks, and names() afterwards gives what is left in the original order.
class MenuItems final
    : public ComObject<ICoreWebView2ContextMenuItemCollection, &IID_ICoreWebView2ContextMenuItemCollection> {
 public:
  explicit MenuItems(const std::vector<std::wstring>& names);
  HRESULT STDMETHODCALLTYPE get_Count(UINT32* count) override {
    return hand_out_value(static_cast<UINT32>(items_.size()), count);
  }
  HRESULT STDMETHODCALLTYPE GetValueAtIndex(UINT32 index, ICoreWebView2ContextMenuItem** item) override;
  // Shifts the later entries down by one, so a caller walking forward must not advance after a
  // removal; walking from the end avoids the matter.
  HRESULT STDMETHODCALLTYPE RemoveValueAtIndex(UINT32 index) override;
  KS_UNSUPPORTED(InsertValueAtIndex, (UINT32, ICoreWebView2ContextMenuItem*))

  Json names() const;

 private:
  // Holds the concrete class, not the interface, so that names() can call MenuItem::name() without
  // a cast.
  std::vector<ComPtr<MenuItem>> items_;
};

// Says what was under the pointer when the menu was asked for. Only editability and selection
// vary; the target is always in the main frame and has no link or source address.
class MenuTarget final : public ComObject<ICoreWebView2ContextMenuTarget, &IID_ICoreWebView2ContextMenuTarget> {
 public:
  MenuTarget(bool editable, bool selection) : editable_(editable), selection_(selection) {}
  HRESULT STDMETHODCALLTYPE get_IsEditable(BOOL* editable) override {
    return hand_out_value<BOOL>(editable_, editable);
  }
  HRESULT STDMETHODCALLTYPE get_IsRequestedForMainFrame(BOOL* main) override {
    return hand_out_value<BOOL>(TRUE, main);
  }
  HRESULT STDMETHODCALLTYPE get_HasSelection(BOOL* value) override { return hand_out_value<BOOL>(selection_, value); }
  HRESULT STDMETHODCALLTYPE get_HasLinkUri(BOOL* value) override { return hand_out_value<BOOL>(FALSE, value); }
  HRESULT STDMETHODCALLTYPE get_HasLinkText(BOOL* value) override { return hand_out_value<BOOL>(FALSE, value); }
  HRESULT STDMETHODCALLTYPE get_HasSourceUri(BOOL* value) override { return hand_out_value<BOOL>(FALSE, value); }
  // Link and source getters can stay unsupported because the matching Has getters answer FALSE. A
  // selection can be reported, but its text cannot be fetched.
  KS_UNSUPPORTED(get_Kind, (COREWEBVIEW2_CONTEXT_MENU_TARGET_KIND*))
  KS_UNSUPPORTED(get_PageUri, (LPWSTR*))
  KS_UNSUPPORTED(get_FrameUri, (LPWSTR*))
  KS_UNSUPPORTED(get_LinkUri, (LPWSTR*))
  KS_UNSUPPORTED(get_LinkText, (LPWSTR*))
  KS_UNSUPPORTED(get_SourceUri, (LPWSTR*))
  KS_UNSUPPORTED(get_SelectionText, (LPWSTR*))

 private:
  bool editable_;
  bool selection_;
};

// Joins the target and the entries of one menu request. Both are made once in the constructor, so
// repeated calls to get_MenuItems reach the same list and the host's removals show up in names().
class ContextMenuArgs final
    : public ComObject<ICoreWebView2ContextMenuRequestedEventArgs, &IID_ICoreWebView2ContextMenuRequestedEventArgs> {
 public:
  ContextMenuArgs(bool editable, bool selection, const std::vector<std::wstring>& names)
      : target_(make_object<MenuTarget>(editable, selection)), items_(make_object<MenuItems>(names)) {}
  HRESULT STDMETHODCALLTYPE get_MenuItems(ICoreWebView2ContextMenuItemCollection** items) override {
    return hand_out(items_, items);
  }
  HRESULT STDMETHODCALLTYPE get_ContextMenuTarget(ICoreWebView2ContextMenuTarget** target) override {
    return hand_out(target_, target);
  }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override { return store(handled, handled_); }
  HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) override { return hand_out_value(handled_, handled); }
  KS_UNSUPPORTED(get_Location, (POINT*))
  KS_UNSUPPORTED(put_SelectedCommandId, (INT32))
  KS_UNSUPPORTED(get_SelectedCommandId, (INT32*))
  KS_UNSUPPORTED(GetDeferral, (ICoreWebView2Deferral**))

  bool handled() const { return handled_; }
  // Call it after the handler has run to see the menu as the host left it; before that it gives
  // the names passed to the constructor.
  Json names() const { return items_->names(); }

 private:
  ComPtr<MenuTarget> target_;
  // The concrete type gives names() access to the list, while get_MenuItems hands the same object
  // out as its interface.
  ComPtr<MenuItems> items_;
  BOOL handled_ = FALSE;
};

// Reports which kind of process failed and takes no answer, so there is no setter or accessor.
// Just the base interface's IID is listed, so implements() is false for any later version of these
// arguments.
class ProcessFailedArgs final
    : public ComObject<ICoreWebView2ProcessFailedEventArgs, &IID_ICoreWebView2ProcessFailedEventArgs> {
 public:
  explicit ProcessFailedArgs(COREWEBVIEW2_PROCESS_FAILED_KIND kind) : kind_(kind) {}
  HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* kind) override {
    return hand_out_value(kind_, kind);
  }

 private:
  COREWEBVIEW2_PROCESS_FAILED_KIND kind_;
};

}  // namespace ks::standin
