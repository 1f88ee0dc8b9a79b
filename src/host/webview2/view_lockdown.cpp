// What the view may not do, as on every system: no developer tools, no
// browser keys (reload, find, print; editing keys stay), no status bar, no
// zoom of any kind, no swipe back and forth, no autofill of forms, and no
// context menu but cut, copy, paste and select all in an editable field.
// Each setting of a newer settings interface applies where the runtime has it.
#include <array>
#include <string_view>

#include "platform/windows/wide.h"
#include "webview2_host.h"

namespace ks::host {
namespace {

using platform::windows::to_utf8;

// The names of the editing entries ("ICoreWebView2ContextMenuItem::get_Name":
// the English label in lower camel case).
constexpr std::array<std::string_view, 4> kEditingEntries = {"cut", "copy", "paste", "selectAll"};

template <class Settings>
ComPtr<Settings> settings_as(ICoreWebView2Settings* settings, const IID& iid) {
  ComPtr<Settings> newer;
  if (FAILED(settings->QueryInterface(iid, reinterpret_cast<void**>(newer.GetAddressOf())))) return nullptr;
  return newer;
}

bool is_editing_entry(ICoreWebView2ContextMenuItem* item) {
  LPWSTR name = nullptr;
  if (FAILED(item->get_Name(&name)) || name == nullptr) return false;
  const std::string text = to_utf8(name);
  CoTaskMemFree(name);
  for (std::string_view entry : kEditingEntries) {
    if (text == entry) return true;
  }
  return false;
}

// An editable field keeps the editing entries; anywhere else no menu opens
// ("ICoreWebView2ContextMenuRequestedEventArgs": Handled without a menu of
// the host's own shows none).
HRESULT keep_editing_entries(ICoreWebView2ContextMenuRequestedEventArgs* args) {
  ComPtr<ICoreWebView2ContextMenuTarget> target;
  BOOL editable = FALSE;
  ComPtr<ICoreWebView2ContextMenuItemCollection> items;
  if (FAILED(args->get_ContextMenuTarget(target.GetAddressOf())) || FAILED(target->get_IsEditable(&editable)) ||
      editable == FALSE || FAILED(args->get_MenuItems(items.GetAddressOf()))) {
    return args->put_Handled(TRUE);
  }
  UINT32 count = 0;
  items->get_Count(&count);
  for (UINT32 index = count; index-- > 0;) {
    ComPtr<ICoreWebView2ContextMenuItem> item;
    if (FAILED(items->GetValueAtIndex(index, item.GetAddressOf())) || !is_editing_entry(item.Get())) {
      items->RemoveValueAtIndex(index);
    }
  }
  return S_OK;
}

}  // namespace

void WebView2Host::lock_down() {
  ComPtr<ICoreWebView2Settings> settings;
  if (FAILED(view_->get_Settings(settings.GetAddressOf()))) return;
  settings->put_AreDevToolsEnabled(FALSE);
  settings->put_IsStatusBarEnabled(FALSE);
  settings->put_IsZoomControlEnabled(FALSE);
  // Without the menu's event no entry can be filtered: then no menu at all.
  if (!keep_editing_menu()) settings->put_AreDefaultContextMenusEnabled(FALSE);
  if (auto keys = settings_as<ICoreWebView2Settings3>(settings.Get(), IID_ICoreWebView2Settings3)) {
    keys->put_AreBrowserAcceleratorKeysEnabled(FALSE);
  }
  // "ICoreWebView2Settings4::put_IsGeneralAutofillEnabled".
  if (auto autofill = settings_as<ICoreWebView2Settings4>(settings.Get(), IID_ICoreWebView2Settings4)) {
    autofill->put_IsGeneralAutofillEnabled(FALSE);
  }
  // "ICoreWebView2Settings5::put_IsPinchZoomEnabled".
  if (auto pinch = settings_as<ICoreWebView2Settings5>(settings.Get(), IID_ICoreWebView2Settings5)) {
    pinch->put_IsPinchZoomEnabled(FALSE);
  }
  // "ICoreWebView2Settings6::put_IsSwipeNavigationEnabled".
  if (auto swipe = settings_as<ICoreWebView2Settings6>(settings.Get(), IID_ICoreWebView2Settings6)) {
    swipe->put_IsSwipeNavigationEnabled(FALSE);
  }
}

// "ICoreWebView2_11::add_ContextMenuRequested": true when the view filters
// its menus.
bool WebView2Host::keep_editing_menu() {
  ComPtr<ICoreWebView2_11> with_menus;
  if (FAILED(view_->QueryInterface(IID_ICoreWebView2_11, reinterpret_cast<void**>(with_menus.GetAddressOf())))) {
    return false;
  }
  EventRegistrationToken token{};
  return SUCCEEDED(with_menus->add_ContextMenuRequested(
      callback<ICoreWebView2ContextMenuRequestedEventHandler>(
          IID_ICoreWebView2ContextMenuRequestedEventHandler,
          [](ICoreWebView2*, ICoreWebView2ContextMenuRequestedEventArgs* args) { return keep_editing_entries(args); })
          .Get(),
      &token));
}

}  // namespace ks::host
