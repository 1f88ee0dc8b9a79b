// What the view may not do, as on every system: no developer tools, no
// browser keys (reload, find, print; editing keys stay), no status bar, no
// zoom of any kind, no swipe back and forth, no autofill of forms, and no
// context menu but cut, copy, paste and select all in an editable field and
// copy over selected text. Each setting of a newer settings interface applies
// where the runtime has it; a setting the runtime refuses ends start-up.
#include <span>
#include <string_view>

#include "platform/windows/wide.h"
#include "webview2_host.h"

namespace ks::host {
namespace {

using platform::windows::to_utf8;

// The names of the entries kept ("ICoreWebView2ContextMenuItem::get_Name":
// the English label in lower camel case): the editing ones in an editable
// field, copy over selected text elsewhere.
constexpr std::string_view kEditingEntries[] = {"cut", "copy", "paste", "selectAll"};
constexpr std::string_view kSelectionEntries[] = {"copy"};

// `put(newer)` on the newer settings interface `iid`; nothing where the
// runtime does not have it.
template <class Settings, class Put>
HRESULT put_newer(ICoreWebView2Settings* settings, const IID& iid, Put put) {
  ComPtr<Settings> newer;
  if (FAILED(settings->QueryInterface(iid, reinterpret_cast<void**>(newer.GetAddressOf())))) return S_OK;
  return put(newer.Get());
}

bool is_kept_entry(ICoreWebView2ContextMenuItem* item, std::span<const std::string_view> kept) {
  LPWSTR name = nullptr;
  if (FAILED(item->get_Name(&name)) || name == nullptr) return false;
  const std::string text = to_utf8(name);
  CoTaskMemFree(name);
  for (std::string_view entry : kept) {
    if (text == entry) return true;
  }
  return false;
}

// The entries a right-click keeps where it was made: none (Handled without
// a menu of the host's own shows none, "ICoreWebView2ContextMenuRequestedEventArgs").
std::span<const std::string_view> kept_entries(ICoreWebView2ContextMenuTarget* target) {
  BOOL editable = FALSE;
  BOOL selection = FALSE;
  if (SUCCEEDED(target->get_IsEditable(&editable)) && editable != FALSE) return kEditingEntries;
  if (SUCCEEDED(target->get_HasSelection(&selection)) && selection != FALSE) return kSelectionEntries;
  return {};
}

HRESULT keep_clipboard_entries(ICoreWebView2ContextMenuRequestedEventArgs* args) {
  ComPtr<ICoreWebView2ContextMenuTarget> target;
  ComPtr<ICoreWebView2ContextMenuItemCollection> items;
  std::span<const std::string_view> kept;
  if (SUCCEEDED(args->get_ContextMenuTarget(target.GetAddressOf())) && target != nullptr) {
    kept = kept_entries(target.Get());
  }
  if (kept.empty() || FAILED(args->get_MenuItems(items.GetAddressOf()))) return args->put_Handled(TRUE);
  UINT32 count = 0;
  items->get_Count(&count);
  for (UINT32 index = count; index-- > 0;) {
    ComPtr<ICoreWebView2ContextMenuItem> item;
    if (FAILED(items->GetValueAtIndex(index, item.GetAddressOf())) || !is_kept_entry(item.Get(), kept)) {
      items->RemoveValueAtIndex(index);
    }
  }
  return S_OK;
}

}  // namespace

HRESULT WebView2Host::lock_down() {
  ComPtr<ICoreWebView2Settings> settings;
  if (const HRESULT got = view_->get_Settings(settings.GetAddressOf()); FAILED(got)) return got;
  if (settings == nullptr) return E_POINTER;
  return first_failure({
      settings->put_AreDevToolsEnabled(FALSE),
      settings->put_IsStatusBarEnabled(FALSE),
      settings->put_IsZoomControlEnabled(FALSE),
      filter_menus(settings.Get()),
      put_newer<ICoreWebView2Settings3>(settings.Get(), IID_ICoreWebView2Settings3,
                                        [](auto* keys) { return keys->put_AreBrowserAcceleratorKeysEnabled(FALSE); }),
      // "ICoreWebView2Settings4::put_IsGeneralAutofillEnabled".
      put_newer<ICoreWebView2Settings4>(settings.Get(), IID_ICoreWebView2Settings4,
                                        [](auto* autofill) { return autofill->put_IsGeneralAutofillEnabled(FALSE); }),
      // "ICoreWebView2Settings5::put_IsPinchZoomEnabled".
      put_newer<ICoreWebView2Settings5>(settings.Get(), IID_ICoreWebView2Settings5,
                                        [](auto* pinch) { return pinch->put_IsPinchZoomEnabled(FALSE); }),
      // "ICoreWebView2Settings6::put_IsSwipeNavigationEnabled".
      put_newer<ICoreWebView2Settings6>(settings.Get(), IID_ICoreWebView2Settings6,
                                        [](auto* swipe) { return swipe->put_IsSwipeNavigationEnabled(FALSE); }),
  });
}

// "ICoreWebView2_11::add_ContextMenuRequested": the menus keep only the
// clipboard's entries. Without that event no entry can be filtered: then no
// menu at all.
HRESULT WebView2Host::filter_menus(ICoreWebView2Settings* settings) {
  ComPtr<ICoreWebView2_11> with_menus;
  if (FAILED(view_->QueryInterface(IID_ICoreWebView2_11, reinterpret_cast<void**>(with_menus.GetAddressOf())))) {
    return settings->put_AreDefaultContextMenusEnabled(FALSE);
  }
  EventRegistrationToken token{};
  return with_menus->add_ContextMenuRequested(
      callback<ICoreWebView2ContextMenuRequestedEventHandler>(
          IID_ICoreWebView2ContextMenuRequestedEventHandler,
          [](ICoreWebView2*, ICoreWebView2ContextMenuRequestedEventArgs* args) { return keep_clipboard_entries(args); })
          .Get(),
      &token);
}

}  // namespace ks::host
