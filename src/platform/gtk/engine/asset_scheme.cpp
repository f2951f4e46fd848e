/*
 * Answers the engine's requests for the asset scheme from a table in memory. register_asset_scheme
 * installs serve as the callback with the table's address as its data, and serve ends a request
 * with a not-found error or with a complete response.
 */
#include "platform/gtk/engine/asset_scheme.h"

#include <string>

#include "config/allow_list.h"
#include "platform/gtk/start/glib_ptr.h"

namespace brenvale::platform::gtk {
namespace {

void serve(WebKitURISchemeRequest* request, gpointer data) {
  const auto& table = *static_cast<const config::AssetTable*>(data);
  auto served = config::serve_asset(table, to_string(webkit_uri_scheme_request_get_path(request)));
  if (!served) {
    GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND,
                                        served.error().message.c_str()));
    webkit_uri_scheme_request_finish_error(request, error.get());
    return;
  }
  // The bytes move into a string on the heap, deleted when the last reference to the GBytes goes,
  // so the stream can read them after serve has returned. The MIME type is not moved and is still
  // read below.
  auto* owned = new std::string(std::move(served.value().bytes));
  GBytesPtr bytes(g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer p) { delete static_cast<std::string*>(p); },
      owned));
  const gsize size = g_bytes_get_size(bytes.get());
  auto stream = adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
  auto response = adopt(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(size)));
  webkit_uri_scheme_response_set_content_type(response.get(), served.value().mime.c_str());
  webkit_uri_scheme_response_set_status(response.get(), 200, nullptr);
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace

void register_asset_scheme(WebKitWebContext* context, const config::AssetTable& table) {
  const std::string scheme(config::kAssetScheme);
  // The const_cast only fits the table into a gpointer; serve casts it back to const. No destroy
  // callback is given, as the table stays the caller's.
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve,
                                         const_cast<config::AssetTable*>(&table), nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace brenvale::platform::gtk
