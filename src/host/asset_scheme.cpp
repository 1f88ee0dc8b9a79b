/*
 * Answers the web view's requests for the app's own scheme from files embedded in the program.
 * Once the scheme is registered, WebKit calls the handler for each request; it checks the address,
 * turns the path into a key, looks the asset up in the shared app context and unpacks its Brotli
 * data. The request then finishes with a status 200 response, or with a GIO error for a foreign
 * address, an unknown key or damaged data.
 */
#include "host/asset_scheme.h"

#include <brotli/decode.h>

#include <stdexcept>
#include <string>

namespace ks::host {
namespace {

std::string decompress(std::span<const unsigned char> data) {
  std::string out;
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  std::size_t available_in = data.size();
  const uint8_t* next_in = data.data();
  BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  // With no output buffer given, the decoder keeps its output until it is taken below, so each
  // round empties it and goes on. Data that is empty or cut short ends the loop asking for more
  // input, which counts as damaged.
  while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
    std::size_t available_out = 0;
    result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out, nullptr, nullptr);
    std::size_t size = 0;
    const uint8_t* chunk = BrotliDecoderTakeOutput(state, &size);
    out.append(reinterpret_cast<const char*>(chunk), size);
  }
  // Comes before the result is tested, so that the throw does not leak the decoder.
  BrotliDecoderDestroyInstance(state);
  if (result != BROTLI_DECODER_RESULT_SUCCESS) throw std::runtime_error("damaged embedded file");
  return out;
}

// The asset key of a request path: the start page for "/", no query.
std::string asset_key(const char* path, std::string_view start_page) {
  // A null or empty path counts as "/". With the start page "index.html" the key becomes
  // "/index.html"; other paths stay as they are.
  std::string key = path == nullptr || *path == '\0' ? "/" : path;
  if (key == "/") key += start_page;
  return key;
}

void finish_with_error(WebKitURISchemeRequest* request, GIOErrorEnum code, const char* text) {
  g_autoptr(GError) error = g_error_new_literal(G_IO_ERROR, code, text);
  webkit_uri_scheme_request_finish_error(request, error);
}

void serve(WebKitURISchemeRequest* request, gpointer user_data) {
  const auto& context = *static_cast<const AppContext*>(user_data);
  const std::string uri = webkit_uri_scheme_request_get_uri(request);
  if (!is_app_url(uri)) return finish_with_error(request, G_IO_ERROR_NOT_FOUND, "not found");
  const EmbeddedAsset* asset = context.find_asset(asset_key(webkit_uri_scheme_request_get_path(request),
                                                            context.window.start_page));
  if (asset == nullptr) return finish_with_error(request, G_IO_ERROR_NOT_FOUND, "not found");

  std::string bytes;
  try {
    bytes = decompress_asset(*asset);
  } catch (const std::exception& error) {
    return finish_with_error(request, G_IO_ERROR_INVALID_DATA, error.what());
  }
  // WebKit may read the stream after this function returns, so the text moves to the heap and is
  // deleted with the last reference to the bytes, without being copied.
  auto* owned = new std::string(std::move(bytes));
  g_autoptr(GBytes) body = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                                      [](gpointer text) { delete static_cast<std::string*>(text); },
                                                      owned);
  g_autoptr(GInputStream) stream = g_memory_input_stream_new_from_bytes(body);
  g_autoptr(WebKitURISchemeResponse) response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(body)));
  // "text/html" becomes "text/html; charset=utf-8"; "image/png" is sent unchanged.
  const std::string content_type =
      std::string(asset->mime_type) + (asset->mime_type.starts_with("text/") ? "; charset=utf-8" : "");
  webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
  webkit_uri_scheme_response_set_status(response, 200, nullptr);
  webkit_uri_scheme_request_finish_with_response(request, response);
}

}  // namespace

std::string decompress_asset(const EmbeddedAsset& asset) { return decompress(asset.brotli_data); }

bool is_app_url(std::string_view url) {
  // The character after the origin must be "/", or a longer host that merely begins with the
  // origin's text would pass.
  return url.starts_with(kAppOrigin) && (url.size() == kAppOrigin.size() || url[kAppOrigin.size()] == '/');
}

void register_app_scheme(WebKitWebContext* web_context, const AppContext& app_context) {
  const std::string scheme(kAppScheme);
  // Only the pointer is handed over, with no destroy callback, so the app context must outlive the
  // requests of this web context.
  webkit_web_context_register_uri_scheme(web_context, scheme.c_str(), serve,
                                         const_cast<AppContext*>(&app_context), nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace ks::host
