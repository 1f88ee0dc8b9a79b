/*
 * Holds the longer methods of the page objects: switches kept by name, the response's body and
 * content type, and the collections behind dropped files and menus. A settings write must get past
 * refusal() before it changes a value and is logged. The collections compare an index with their
 * current size first and answer E_INVALIDARG past the end.
 */
#include "page_objects.h"

#include <cwctype>

namespace ks::standin {

HRESULT Settings::get(const char* name, BOOL* value) { return hand_out_value<BOOL>(on(name), value); }

HRESULT Settings::put(const char* name, BOOL value) {
  on_window_thread(name);
  if (const HRESULT refused = refusal(std::string("put_") + name); FAILED(refused)) return refused;
  values_[name] = value != FALSE;
  log_call({{"call", "setting"}, {"name", name}, {"value", value != FALSE}});
  return S_OK;
}

HRESULT ResourceResponse::put_ReasonPhrase(LPCWSTR reason) {
  // A null reason is kept as empty text, since a wide string cannot be assigned from a null
  // pointer.
  reason_ = reason == nullptr ? L"" : reason;
  return S_OK;
}

std::string ResourceResponse::read_content() const {
  std::string bytes;
  if (!content_) return bytes;
  const LARGE_INTEGER start{};
  // Rewinds first, so the body is read from its beginning wherever the stream was left, and a
  // repeated call reads it again.
  content_->Seek(start, STREAM_SEEK_SET, nullptr);
  char chunk[65536];
  ULONG read = 0;
  while (SUCCEEDED(content_->Read(chunk, sizeof chunk, &read)) && read > 0) bytes.append(chunk, read);
  return bytes;
}

std::string ResourceResponse::content_type() const {
  // Header lines "Name: value" separated by CRLF; the name in any case.
  std::wstring_view rest(headers_);
  while (!rest.empty()) {
    const auto end = rest.find(L"\r\n");
    std::wstring_view line = rest.substr(0, end);
    // For "A: 1\r\nB: 2" end is 4 and rest resumes at 6, past the CRLF. A last line without CRLF
    // leaves rest empty, which ends the loop.
    rest = end == std::wstring_view::npos ? std::wstring_view() : rest.substr(end + 2);
    const auto colon = line.find(L':');
    if (colon == std::wstring_view::npos) continue;
    std::wstring name(line.substr(0, colon));
    for (auto& c : name) c = static_cast<wchar_t>(std::towlower(c));
    if (name != L"content-type") continue;
    std::wstring_view value = line.substr(colon + 1);
    while (!value.empty() && value.front() == L' ') value.remove_prefix(1);
    return utf8(value);
  }
  return {};
}

HRESULT ResourceRequestedArgs::put_Response(ICoreWebView2WebResourceResponse* response) {
  on_window_thread("put_Response");
  response_ = response;
  return S_OK;
}

HRESULT ObjectList::GetValueAtIndex(UINT32 index, IUnknown** item) {
  if (index >= items_.size()) return E_INVALIDARG;
  return hand_out(items_[index], item);
}

MessageArgs::MessageArgs(std::wstring source, std::wstring text, std::vector<std::wstring> dropped_paths)
    : source_(std::move(source)), text_(std::move(text)) {
  std::vector<ComPtr<IUnknown>> files;
  for (auto& path : dropped_paths) files.push_back(make_object<DroppedFile>(std::move(path)));
  // Made even when no paths were dropped, so the host gets an empty list and not null.
  objects_ = make_object<ObjectList>(std::move(files));
}

MenuItems::MenuItems(const std::vector<std::wstring>& names) {
  for (const auto& name : names) items_.push_back(make_object<MenuItem>(name));
}

HRESULT MenuItems::GetValueAtIndex(UINT32 index, ICoreWebView2ContextMenuItem** item) {
  if (index >= items_.size()) return E_INVALIDARG;
  return hand_out(items_[index], item);
}

HRESULT MenuItems::RemoveValueAtIndex(UINT32 index) {
  if (index >= items_.size()) return E_INVALIDARG;
  // Later entries move down: removing index 1 of three puts the former index 2 at 1.
  items_.erase(items_.begin() + index);
  return S_OK;
}

Json MenuItems::names() const {
  Json names = Json::array();
  for (const auto& item : items_) names.push_back(item->name());
  return names;
}

HRESULT NavigationArgs::get_NavigationId(UINT64* id) {
  static UINT64 last_id = 0;
  return hand_out_value(++last_id, id);
}

}  // namespace ks::standin
