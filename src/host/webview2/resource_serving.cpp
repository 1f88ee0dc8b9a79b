// The embedded interface served to the view: every request of the own
// origin answered from memory (core/assets.h), with its status and type.
#include <shlwapi.h>

#include "core/assets.h"
#include "platform/windows/wide.h"
#include "webview2_host.h"

namespace ks::host {
namespace {

using platform::windows::to_utf8;
using platform::windows::to_wide;

const wchar_t* reason_phrase(int status) {
  switch (status) {
    case 200: return L"OK";
    case 404: return L"Not Found";
    default: return L"Internal Server Error";
  }
}

}  // namespace

// Answers within the handler, so no deferral is needed. S_OK is returned even when the request
// cannot be read; without a response set, WebView2 carries on with the request itself.
HRESULT WebView2Host::on_resource_requested(ICoreWebView2WebResourceRequestedEventArgs* args) {
  ComPtr<ICoreWebView2WebResourceRequest> request;
  LPWSTR uri = nullptr;
  if (FAILED(args->get_Request(request.GetAddressOf())) || FAILED(request->get_Uri(&uri))) return S_OK;
  const std::string url = to_utf8(uri);
  CoTaskMemFree(uri);
  const ServedFile file = serve_url(*context_, url, router_.own_origin());
  ComPtr<IStream> body;
  // SHCreateMemStream copies the bytes, so the stream stays valid after `file` is gone, when the
  // view may still be reading. Attach takes over the reference the call returns; assigning the
  // pointer would add a second one and leak the stream.
  body.Attach(SHCreateMemStream(reinterpret_cast<const BYTE*>(file.body.data()), static_cast<UINT>(file.body.size())));
  const std::wstring headers = L"Content-Type: " + to_wide(file.content_type);
  ComPtr<ICoreWebView2WebResourceResponse> response;
  if (SUCCEEDED(environment_->CreateWebResourceResponse(body.Get(), file.status, reason_phrase(file.status),
                                                        headers.c_str(), response.GetAddressOf()))) {
    args->put_Response(response.Get());
  }
  return S_OK;
}

}  // namespace ks::host
