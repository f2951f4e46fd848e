// Helpers for tests that talk to real peers on the private session bus the tests run on.
#pragma once

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "platform/gtk/start/glib_ptr.h"

namespace brenvale::testing_support {

using platform::gtk::adopt;
using platform::gtk::ErrorSlot;
using platform::gtk::GCharPtr;
using platform::gtk::GObjectPtr;
using platform::gtk::GVariantPtr;

// Runs the default main context until `done` holds. The limit only keeps a broken test from
// hanging; nothing is asserted about how long it took.
inline bool spin_until(const std::function<bool()>& done,
                       std::chrono::seconds limit = std::chrono::seconds(20)) {
  const auto give_up = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(1000);
  }
  return true;
}

// Lets already-due work of the default main context run.
inline void settle() {
  for (int i = 0; i < 50; ++i) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    g_usleep(2000);
  }
}

// A connection of its own to the session bus: a separate peer, as another program would be.
inline GObjectPtr<GDBusConnection> new_peer_connection() {
  ErrorSlot error;
  GCharPtr address(g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
  if (!address) return {};
  return adopt(g_dbus_connection_new_for_address_sync(
      address.get(),
      GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                           G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, error.out()));
}

struct CallResult {
  GVariantPtr reply;
  std::string error;
};

// A method call that keeps the default main context running while it waits, so peers in
// this process (the code under test) can answer.
inline CallResult call(GDBusConnection* bus, const char* destination, const char* path,
                       const char* interface, const char* method, GVariant* parameters,
                       const char* reply_type = nullptr) {
  struct Pending {
    bool done = false;
    CallResult result;
  };
  // Shared with the callback, which may come after a test gave up waiting.
  auto pending = std::make_shared<Pending>();
  g_dbus_connection_call(
      bus, destination, path, interface, method, parameters,
      reply_type ? G_VARIANT_TYPE(reply_type) : nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, 10000,
      nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        const std::unique_ptr<std::shared_ptr<Pending>> box(
            static_cast<std::shared_ptr<Pending>*>(data));
        Pending& p = **box;
        ErrorSlot error;
        p.result.reply = GVariantPtr(
            g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.out()));
        if (!p.result.reply) p.result.error = error.message();
        p.done = true;
      },
      new std::shared_ptr<Pending>(pending));
  if (!spin_until([&] { return pending->done; })) return {{}, "no reply"};
  return std::move(pending->result);
}

// org.freedesktop.DBus.Properties.Get, unwrapped from its variant.
inline GVariantPtr get_property(GDBusConnection* bus, const char* destination, const char* path,
                                const char* interface, const char* name) {
  const CallResult result = call(bus, destination, path, "org.freedesktop.DBus.Properties", "Get",
                                 g_variant_new("(ss)", interface, name), "(v)");
  if (!result.reply) {
    ADD_FAILURE() << "Get " << name << ": " << result.error;
    return {};
  }
  GVariant* value = nullptr;
  g_variant_get(result.reply.get(), "(v)", &value);
  return GVariantPtr(value);
}

inline std::string print(GVariant* value) {
  if (value == nullptr) return "(null)";
  GCharPtr text(g_variant_print(value, TRUE));
  return text.get();
}

}  // namespace brenvale::testing_support
