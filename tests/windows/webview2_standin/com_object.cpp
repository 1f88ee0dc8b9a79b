/*
 * Stores event handlers under numbered tokens and copies wide strings into memory that a COM
 * caller can free.
 */
#include "com_object.h"

#include <cwchar>

namespace ks::standin {

HRESULT Subscriptions::add(const char* event, IUnknown* handler, EventRegistrationToken* token) {
  if (handler == nullptr || token == nullptr) return E_POINTER;
  // Shared by all objects and events, starting at 1. Because tokens rise, the map's key order is
  // the subscription order that fire() follows.
  static INT64 last_token = 0;
  token->value = ++last_token;
  handlers_[event][token->value] = handler;
  return S_OK;
}

HRESULT Subscriptions::remove(const char* event, EventRegistrationToken token) {
  auto found = handlers_.find(event);
  if (found != handlers_.end()) found->second.erase(token.value);
  return S_OK;
}

HRESULT hand_out(std::wstring_view text, LPWSTR* out) {
  if (out == nullptr) return E_POINTER;
  *out = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
  if (*out == nullptr) return E_OUTOFMEMORY;
  std::wmemcpy(*out, text.data(), text.size());
  (*out)[text.size()] = L'\0';
  return S_OK;
}

}  // namespace ks::standin
