#include "platform/gtk/ipc_scheme.h"

#include <libsoup/soup.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <utility>

#include "bridge/dispatcher.h"
#include "bridge/records.h"
#include "config/utf8.h"
#include "platform/gtk/free_memory.h"
#include "platform/gtk/glib_ptr.h"
#include "platform/gtk/offline_kit_page.h"

namespace brenvale::platform::gtk {
namespace {

constexpr std::string_view kOfflineKit = "desktop_offline_kit";

void respond(WebKitURISchemeRequest* request, const std::string& origin, int status,
             std::string json) {
  auto* owned = new std::string(std::move(json));
  GBytesPtr bytes(g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer p) { delete static_cast<std::string*>(p); },
      owned));
  auto stream = adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
  auto response = adopt(webkit_uri_scheme_response_new(
      stream.get(), static_cast<gint64>(g_bytes_get_size(bytes.get()))));
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(status), nullptr);
  webkit_uri_scheme_response_set_content_type(response.get(), "application/json");
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // The page must be able to read the answer, the refusals included.
  if (!origin.empty()) {
    soup_message_headers_append(headers, "Access-Control-Allow-Origin", origin.c_str());
  }
  soup_message_headers_append(headers, "Access-Control-Allow-Methods", "POST");
  soup_message_headers_append(headers, "Access-Control-Allow-Headers", "Content-Type");
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// Answers a command. A page granted the offline kit gets the kit's player and screen run in it
// by the shell first, so that it can show the screen even when its policy forbids evaluating
// code; the answer still carries the texts for the page's own fallback.
void deliver(WebKitURISchemeRequest* request, const std::string& origin,
             const std::string& command, IpcScheme::Answer answer) {
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  if (command != kOfflineKit || answer.status != 200 || !view) {
    respond(request, origin, answer.status, std::move(answer.json));
    return;
  }
  auto held = std::make_shared<GObjectPtr<WebKitURISchemeRequest>>(retain(request));
  auto reply = std::make_shared<IpcScheme::Answer>(std::move(answer));
  run_offline_kit_in_page(view, origin, [held, origin, reply](bool) {
    respond(held->get(), origin, reply->status, std::move(reply->json));
  });
}

// One request whose body is being read.
struct Pending {
  IpcScheme* scheme = nullptr;
  GObjectPtr<WebKitURISchemeRequest> request;
  GObjectPtr<GInputStream> body_stream;
  std::string origin, label, command, body;
  std::array<char, 16384> buffer{};
};

void read_more(std::unique_ptr<Pending> pending);

// Takes one read's outcome. Returns the request back while more of the body is to come,
// nothing once it has been answered.
std::unique_ptr<Pending> take(std::unique_ptr<Pending> pending, gssize n, const ErrorSlot& error) {
  if (n < 0) {
    respond(pending->request.get(), pending->origin, 400,
            bridge::json_string("cannot read the request: " + error.message()));
    return nullptr;
  }
  if (n == 0) {
    auto answer = pending->scheme->answer(pending->origin, pending->label, pending->command,
                                          pending->body);
    deliver(pending->request.get(), pending->origin, pending->command, std::move(answer));
    return nullptr;
  }
  // The engine's copy of a large body and ours leave that much freed memory behind.
  if (pending->body.size() + static_cast<std::size_t>(n) > kLargeRequestBody) {
    release_free_memory_soon();
  }
  if (pending->body.size() + static_cast<std::size_t>(n) > kMaxRequestBody) {
    respond(pending->request.get(), pending->origin, 413,
            bridge::json_string("the arguments of " + pending->command + " exceed 16 MiB"));
    return nullptr;
  }
  pending->body.append(pending->buffer.data(), static_cast<std::size_t>(n));
  return pending;
}

void on_read(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  ErrorSlot error;
  const gssize n = g_input_stream_read_finish(G_INPUT_STREAM(source), result, error.out());
  pending = take(std::move(pending), n, error);
  if (pending) read_more(std::move(pending));
}

// The engine hands the body over in memory, so it can nearly always be read at once: each
// asynchronous read would cost the call another turn of the main loop. Whatever is not at
// hand yet is read asynchronously.
void read_more(std::unique_ptr<Pending> pending) {
  GInputStream* stream = pending->body_stream.get();
  if (G_IS_POLLABLE_INPUT_STREAM(stream) &&
      g_pollable_input_stream_can_poll(G_POLLABLE_INPUT_STREAM(stream))) {
    while (pending) {
      ErrorSlot error;
      const gssize n = g_pollable_input_stream_read_nonblocking(
          G_POLLABLE_INPUT_STREAM(stream), pending->buffer.data(), pending->buffer.size(),
          nullptr, error.out());
      if (n < 0 && error.matches(G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK)) break;
      pending = take(std::move(pending), n, error);
    }
    if (!pending) return;
  }
  Pending* raw = pending.release();
  g_input_stream_read_async(stream, raw->buffer.data(), raw->buffer.size(), G_PRIORITY_DEFAULT,
                            nullptr, on_read, raw);
}

std::string header(SoupMessageHeaders* headers, const char* name) {
  const char* value = headers ? soup_message_headers_get_one(headers, name) : nullptr;
  return value ? value : "";
}

// The command from the request path: one leading "/" dropped, then percent-decoded.
std::string command_of(const char* path) {
  std::string_view raw = path ? path : "";
  if (!raw.empty() && raw.front() == '/') raw.remove_prefix(1);
  GCharPtr decoded(g_uri_unescape_segment(raw.data(), raw.data() + raw.size(), nullptr));
  return config::to_valid_utf8(decoded ? std::string_view(decoded.get()) : raw);
}

}  // namespace

void IpcScheme::register_on(WebKitWebContext* context) {
  webkit_web_context_register_uri_scheme(context, kIpcScheme, on_request, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kIpcScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kIpcScheme);
}

void IpcScheme::on_request(WebKitURISchemeRequest* request, gpointer self) {
  static_cast<IpcScheme*>(self)->start(request);
}

void IpcScheme::start(WebKitURISchemeRequest* request) {
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  auto pending = std::make_unique<Pending>();
  pending->scheme = this;
  pending->request = retain(request);
  // Never anything the page sends in the URL or the body: the engine sets Origin.
  pending->origin = header(headers, "Origin");
  pending->label = label_of_(webkit_uri_scheme_request_get_web_view(request));
  pending->command = command_of(webkit_uri_scheme_request_get_path(request));

  const std::string method = to_string(webkit_uri_scheme_request_get_http_method(request));
  if (method == "OPTIONS") {
    respond(request, pending->origin, 204, "");
    return;
  }
  if (method != "POST") {
    respond(request, pending->origin, 405, bridge::json_string("the bridge takes POST requests only"));
    return;
  }
  const std::string length = header(headers, "Content-Length");
  if (!length.empty() && std::strtoull(length.c_str(), nullptr, 10) > kMaxRequestBody) {
    release_free_memory_soon();  // the engine's copy of the body
    respond(request, pending->origin, 413,
            bridge::json_string("the arguments of " + pending->command + " exceed 16 MiB"));
    return;
  }
  pending->body_stream = adopt(webkit_uri_scheme_request_get_http_body(request));
  if (!pending->body_stream) {
    auto reply = answer(pending->origin, pending->label, pending->command, "");
    deliver(request, pending->origin, pending->command, std::move(reply));
    return;
  }
  read_more(std::move(pending));
}

IpcScheme::Answer IpcScheme::answer(const std::string& origin, const std::string& label,
                                    const std::string& command, const std::string& body) {
  const std::string_view args = body.empty() ? std::string_view("{}") : std::string_view(body);
  const config::Caller caller{origin, label};
  bridge::Reply reply = bridge::handle_request(
      materialised_.allow_list, caller, command, args,
      bridge::Context{materialised_.config, facilities_});
  return {reply.resolved ? 200 : 400, std::move(reply.json)};
}

}  // namespace brenvale::platform::gtk
