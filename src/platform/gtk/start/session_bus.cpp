/*
 * Carries the callback through g_bus_get in a heap request, which on_bus takes back and frees on
 * every path.
 */
#include "platform/gtk/start/session_bus.h"

#include "platform/gtk/start/glib_ptr.h"

namespace brenvale::platform::gtk {
namespace {

struct Request {
  GObjectPtr<GCancellable> cancellable;
  SessionBusReady ready;
};

void on_bus(GObject*, GAsyncResult* result, gpointer data) {
  const std::unique_ptr<Request> request(static_cast<Request*>(data));
  ErrorSlot error;
  // Finished before the check for cancelling, so a connection that did arrive is owned here and
  // its reference dropped.
  const auto bus = adopt(g_bus_get_finish(result, error.out()));
  // Cancelled while the answer was on its way counts as cancelled too.
  if (g_cancellable_is_cancelled(request->cancellable.get())) return;
  request->ready(bus.get(), bus ? std::string() : error.message());
}

}  // namespace

void get_session_bus(GCancellable* cancellable, SessionBusReady ready) {
  // The request keeps its own reference to the cancellable, since on_bus reads it later.
  auto* request = new Request{retain(cancellable), std::move(ready)};
  g_bus_get(G_BUS_TYPE_SESSION, cancellable, on_bus, request);
}

}  // namespace brenvale::platform::gtk
