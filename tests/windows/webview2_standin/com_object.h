#pragma once
// The COM plumbing of the loader stand-in: the interfaces QueryInterface
// answers for an object that implements one chain of WebView2 interfaces
// (ICoreWebView2_4 : … : ICoreWebView2 : IUnknown; the reference counting is
// the window host's own, src/host/webview2/com_object.h), the methods
// the window host never needs (each logged as unsupported when called), and
// the event subscriptions every WebView2 object keeps.
// Everything runs on the window's thread, as the real runtime's objects do;
// a call from another thread is logged (standin_log.h).
#include <map>
#include <string>

#include "WebView2.h"
#include "standin_log.h"
#include "webview2/com_object.h"
#include "window_thread.h"

namespace ks::standin {

using com::make_object;
using Microsoft::WRL::ComPtr;

// `Chain` is the most derived interface; `Iids` are the interfaces of the
// chain (IUnknown aside) that QueryInterface answers with this object.
template <class Chain, const IID*... Iids>
class ComObject : public com::ComObject<Chain> {
 protected:
  bool implements(REFIID iid) const override { return ((iid == *Iids) || ...); }
};

// The handlers subscribed to each event of one object, by event name.
class Subscriptions {
 public:
  HRESULT add(const char* event, IUnknown* handler, EventRegistrationToken* token);
  HRESULT remove(const char* event, EventRegistrationToken token);
  void clear() { handlers_.clear(); }

  // Calls `invoke(handler)` for each handler of `event` (as `Handler*`),
  // in the order they subscribed, one at a time (HandlerCall).
  template <class Handler, class Invoke>
  void fire(const char* event, Invoke invoke) {
    auto found = handlers_.find(event);
    if (found == handlers_.end()) return;
    auto handlers = found->second;  // a handler may unsubscribe while called
    for (auto& [token, handler] : handlers) {
      HandlerCall call(event);
      invoke(static_cast<Handler*>(handler.Get()));
    }
  }

 private:
  std::map<std::string, std::map<INT64, ComPtr<IUnknown>>> handlers_;
};

// A wide string handed out as WebView2 does: allocated with CoTaskMemAlloc,
// freed by the caller.
HRESULT hand_out(std::wstring_view text, LPWSTR* out);

// A value handed out through an out-parameter.
template <class T>
HRESULT hand_out_value(T value, T* out) {
  if (out == nullptr) return E_POINTER;
  *out = value;
  return S_OK;
}

// A value the caller sets on the object.
template <class T, class U>
HRESULT store(U value, T& field) {
  field = value;
  return S_OK;
}

// An object handed out with a reference of the caller's own, as one of its
// interfaces (no QueryInterface: the WebView2 interfaces have no __uuidof).
template <class Interface, class T>
HRESULT hand_out(const ComPtr<T>& object, Interface** out) {
  if (out == nullptr) return E_POINTER;
  *out = object.Get();
  if (*out != nullptr) (*out)->AddRef();
  return S_OK;
}

}  // namespace ks::standin

// A method the window host does not use: it is logged and fails.
#define KS_UNSUPPORTED(name, params) \
  HRESULT STDMETHODCALLTYPE name params override { return ::ks::standin::unsupported(#name); }

// An event of the object: handlers are kept in `subscriptions_` until removed.
#define KS_EVENT(name, handler_type)                                                                    \
  HRESULT STDMETHODCALLTYPE add_##name(handler_type* handler, EventRegistrationToken* token) override { \
    ::ks::standin::on_window_thread("add_" #name);                                                      \
    if (const HRESULT refused = ::ks::standin::refusal("add_" #name); FAILED(refused)) return refused;  \
    return subscriptions_.add(#name, handler, token);                                                   \
  }                                                                                                     \
  HRESULT STDMETHODCALLTYPE remove_##name(EventRegistrationToken token) override {                      \
    ::ks::standin::on_window_thread("remove_" #name);                                                   \
    return subscriptions_.remove(#name, token);                                                         \
  }
