/*
 * Answers the web view's requests for the application's own scheme with files from serve_url.
 * register_app_scheme installs serve as the handler and passes the application context as its data
 * pointer, which serve casts back on each request. A found file is streamed from memory with its
 * content type; any other status ends the request with an error.
 */
#include "asset_scheme.h"

#include <string>

#include "core/assets.h"

namespace ks::host {
namespace {

void finish_with_error(WebKitURISchemeRequest* request, GIOErrorEnum code, const char* text) {
  g_autoptr(GError) error = g_error_new_literal(G_IO_ERROR, code, text);
  webkit_uri_scheme_request_finish_error(request, error);
}

void serve(WebKitURISchemeRequest* request, gpointer user_data) {
  const auto& context = *static_cast<const AppContext*>(user_data);
  ServedFile file = serve_url(context, webkit_uri_scheme_request_get_uri(request), kAppOrigin);
  if (file.status != 200) {
    // For a status other than 200 the body holds the error text; 404 becomes "not found" and the
    // rest "invalid data".
    return finish_with_error(request, file.status == 404 ? G_IO_ERROR_NOT_FOUND : G_IO_ERROR_INVALID_DATA,
                             file.body.c_str());
  }
  // The stream may be read after this function returns, so the text moves to the heap. GBytes
  // refers to it without copying and deletes it when its last reference goes.
  auto* owned = new std::string(std::move(file.body));
  g_autoptr(GBytes) body = g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer text) { delete static_cast<std::string*>(text); }, owned);
  g_autoptr(GInputStream) stream = g_memory_input_stream_new_from_bytes(body);
  g_autoptr(WebKitURISchemeResponse) response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(body)));
  webkit_uri_scheme_response_set_content_type(response, file.content_type.c_str());
  webkit_uri_scheme_response_set_status(response, 200, nullptr);
  webkit_uri_scheme_request_finish_with_response(request, response);
}

}  // namespace

void register_app_scheme(WebKitWebContext* web_context, const AppContext& app_context) {
  const std::string scheme(kAppScheme);
  // The cast only fits the C signature, as serve reads the context as const. No destroy function
  // is given because the context is not owned here.
  webkit_web_context_register_uri_scheme(web_context, scheme.c_str(), serve, const_cast<AppContext*>(&app_context),
                                         nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  // Lets pages make cross-origin requests to this scheme, subject to the usual CORS checks.
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace ks::host
