#pragma once
// WebView2's completion and event handlers made from lambdas: every handler
// interface has one Invoke(sender-or-result, arguments) besides IUnknown.
// The handler counts its references as every COM object of the host does
// (com_object.h); WebView2 calls it on the window's thread.
#include <functional>
#include <initializer_list>
#include <utility>

#include "com_object.h"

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
class Callback final : public com::ComObject<Interface> {
  using Signature = InvokeSignature<decltype(&Interface::Invoke)>;
  using First = typename Signature::FirstArgument;
  using Second = typename Signature::SecondArgument;
  using Function = std::function<HRESULT(First, Second)>;

 public:
  Callback(const IID& iid, Function function) : iid_(iid), function_(std::move(function)) {}

  HRESULT STDMETHODCALLTYPE Invoke(First first, Second second) override { return function_(first, second); }

 private:
  ~Callback() override = default;
  bool implements(REFIID iid) const override { return iid == iid_; }

  const IID iid_;
  Function function_;
};

// A new handler (one reference, the caller's) for `Interface` with IID `iid`.
template <class Interface, class Function>
ComPtr<Interface> callback(const IID& iid, Function function) {
  return com::make_object<Callback<Interface>>(iid, std::move(function));
}

// The first failed result of calls made in order (all of them are made), or
// S_OK.
inline HRESULT first_failure(std::initializer_list<HRESULT> results) {
  for (HRESULT result : results) {
    if (FAILED(result)) return result;
  }
  return S_OK;
}

}  // namespace ks::host
