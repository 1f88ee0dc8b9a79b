#pragma once
// One COM object's reference counting and QueryInterface, written once for
// the window host's WebView2 handlers (com_callback.h) and the objects of the
// loader stand-in the tests put in place of WebView2's loader. An object
// implements one chain of interfaces (`Chain`, the most derived); it starts
// with one reference, the creator's, and deletes itself when the last one is
// released. The count is atomic; everything else runs on the caller's thread.
#include <windows.h>
#include <wrl/client.h>

#include <atomic>
#include <utility>

namespace ks::com {

using Microsoft::WRL::ComPtr;

template <class Chain>
class ComObject : public Chain {
 public:
  ComObject() = default;
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;

  // Answers IUnknown and every interface `implements` accepts with this
  // object, as `Chain`.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (iid != IID_IUnknown && !implements(iid)) {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    *out = static_cast<Chain*>(this);
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  virtual ~ComObject() = default;
  // Whether `iid` names an interface of the chain (IUnknown aside).
  virtual bool implements(REFIID iid) const = 0;

 private:
  std::atomic<ULONG> references_{1};
};

// A new object whose one reference the pointer holds.
template <class T, class... Args>
ComPtr<T> make_object(Args&&... args) {
  ComPtr<T> object;
  object.Attach(new T(std::forward<Args>(args)...));
  return object;
}

}  // namespace ks::com
