#pragma once
// WebView2's completion and event handlers made from lambdas: every handler
// interface has one Invoke(sender-or-result, arguments) besides IUnknown.
// The handler holds its own reference count; WebView2 calls it on the window's
// thread.
#include <windows.h>
#include <wrl/client.h>

#include <atomic>
#include <functional>
#include <utility>

namespace ks::host {

using Microsoft::WRL::ComPtr;

template <class Method>
struct InvokeSignature;
template <class Interface, class First, class Second>
struct InvokeSignature<HRESULT (STDMETHODCALLTYPE Interface::*)(First, Second)> {
  using FirstArgument = First;
  using SecondArgument = Second;
};

template <class Interface>
class Callback final : public Interface {
  using Signature = InvokeSignature<decltype(&Interface::Invoke)>;
  using First = typename Signature::FirstArgument;
  using Second = typename Signature::SecondArgument;
  using Function = std::function<HRESULT(First, Second)>;

 public:
  Callback(const IID& iid, Function function) : iid_(iid), function_(std::move(function)) {}

  HRESULT STDMETHODCALLTYPE Invoke(First first, Second second) override {
    return function_(first, second);
  }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (iid != IID_IUnknown && iid != iid_) {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    *object = static_cast<Interface*>(this);
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

 private:
  ~Callback() = default;

  const IID iid_;
  Function function_;
  std::atomic<ULONG> references_{1};
};

// A new handler (one reference, the caller's) for `Interface` with IID `iid`.
template <class Interface, class Function>
ComPtr<Interface> callback(const IID& iid, Function function) {
  ComPtr<Interface> handler;
  handler.Attach(new Callback<Interface>(iid, std::move(function)));
  return handler;
}

}  // namespace ks::host
