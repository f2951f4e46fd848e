/*
 * Shows a tray icon to desktop panels over the session bus. The constructor exports the menu and
 * the item object, then asks for a bus name. The watcher is told of the item once that name is
 * owned and register_with_watcher() has been called, whichever comes first. Hosts read the item's
 * properties from the shared State and get a signal when the tooltip changes. The D-Bus callbacks
 * hold weak references to State, so one that runs after the item is destroyed finds it gone.
 */
#include "platform/gtk/tray/sni.h"

#include <unistd.h>

#include <atomic>
#include <utility>

#include "core/start/log.h"
#include "platform/gtk/start/dbus_interfaces.h"
#include "platform/gtk/start/glib_ptr.h"
#include "tray/tray_menu.h"
#include "tray/tray_pixmap.h"

namespace brenvale::platform::gtk {

namespace {

constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";

// The process id tells programs apart, the counter the items of one program: in process 4242 the
// first item gets org.kde.StatusNotifierItem-4242-1, the next one ends in -2. The counter is not
// reset, so a new item cannot clash with one just destroyed.
std::string next_bus_name() {
  static std::atomic<unsigned> counter{0};
  return "org.kde.StatusNotifierItem-" + std::to_string(::getpid()) + "-" +
         std::to_string(++counter);
}

// a(iiay) with each image that has pixels, in the order given.
GVariant* pixmaps_of(const std::vector<config::Icon>& icons) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a(iiay)"));
  for (const config::Icon& icon : icons) {
    if (!icon.has_pixels()) continue;
    const auto argb = tray::argb32_network_order(icon.rgba);
    // The bytes are copied into the variant, so argb may go at the end of this round; "@ay" below
    // takes over the floating value.
    GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1);
    g_variant_builder_add(&builder, "(ii@ay)", int(icon.width), int(icon.height), bytes);
  }
  return g_variant_builder_end(&builder);
}

}  // namespace

// Kept alive by the item; callbacks lock it for one call. name_owned and register_wanted must both
// be true before try_register() sends anything.
struct StatusNotifierItem::State {
  GObjectPtr<GDBusConnection> bus;
  std::string bus_name;
  std::string title;
  std::string tooltip;
  std::string icon_name;
  GVariantPtr pixmaps;
  guint registration = 0;
  guint name_owner = 0;
  bool name_owned = false;
  bool register_wanted = false;
  // The focus the host lent for the click it is about to report (ProvideXdgActivationToken),
  // until a menu event takes it.
  std::string activation_token;

  GVariant* property(const gchar* name) const {
    const std::string_view n = name;
    if (n == "Category") return g_variant_new_string("ApplicationStatus");
    if (n == "Id") return g_variant_new_string(std::string(tray::kTrayId).c_str());
    if (n == "Title") return g_variant_new_string(title.c_str());
    if (n == "Status") return g_variant_new_string("Active");
    if (n == "WindowId") return g_variant_new_int32(0);
    // GDBus drops one reference to a value that is not floating, so the cached pixmaps need an
    // extra one here; without it, reads would use up State's own reference.
    if (n == "IconPixmap") return g_variant_ref(pixmaps.get());
    if (n == "IconName") return g_variant_new_string(icon_name.c_str());
    if (n == "OverlayIconPixmap" || n == "AttentionIconPixmap") {
      return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0);
    }
    if (n == "ToolTip") return tooltip_property(pixmaps.get(), tooltip);
    if (n == "ItemIsMenu") return g_variant_new_boolean(TRUE);
    if (n == "Menu") return g_variant_new_object_path(kMenuObjectPath);
    // IconThemePath, OverlayIconName, AttentionIconName, AttentionMovieName.
    return g_variant_new_string("");
  }

  // Goes to all listeners and carries no arguments: hosts have to read the property again to learn
  // the new value.
  void emit(const char* signal) {
    g_dbus_connection_emit_signal(bus.get(), nullptr, kItemObjectPath, kItemInterface, signal,
                                  nullptr, nullptr);
  }

  void try_register() {
    if (!register_wanted || !name_owned) return;
    // Cleared before the call, so one wish sends one request; register_with_watcher() sets it
    // again for the next watcher.
    register_wanted = false;
    // A watcher that refuses the item leaves the tray without it, as with no watcher at all;
    // the refusal is only logged.
    g_dbus_connection_call(bus.get(), kWatcherName, kWatcherPath, kWatcherInterface,
                           "RegisterStatusNotifierItem", g_variant_new("(s)", bus_name.c_str()),
                           nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr,
                           on_registered, nullptr);
  }

  // Gets no user data and touches no State, so the reply may come after the item is destroyed.
  static void on_registered(GObject* bus, GAsyncResult* result, gpointer) {
    ErrorSlot error;
    GVariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, error.out()));
    if (!reply) log::expected("tray: the watcher did not take the item: " + error.message());
  }
};

namespace {

using StateRef = std::weak_ptr<StatusNotifierItem::State>;

void free_state_ref(gpointer data) { delete static_cast<StateRef*>(data); }

// The host lends the focus of the user's click before it reports the click. SecondaryActivate,
// ContextMenu and Scroll: the icon has no action of its own; hosts open the menu (ItemIsMenu)
// on a click, and those that call Activate all the same get UnknownMethod (the interface has
// no Activate), on which they open the menu.
void on_method(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
               GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
  if (g_strcmp0(method, "ProvideXdgActivationToken") == 0) {
    const gchar* token = nullptr;
    g_variant_get(parameters, "(&s)", &token);
    if (const auto state = static_cast<StateRef*>(data)->lock()) state->activation_token = token;
  }
  // The empty reply goes out even when the item is gone; without one the caller would wait until
  // its timeout.
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

GVariant* on_get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                          const gchar* name, GError** error, gpointer data) {
  const auto state = static_cast<StateRef*>(data)->lock();
  if (!state) {
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_FAILED, "the tray icon is gone");
    return nullptr;
  }
  return state->property(name);
}

const GDBusInterfaceVTable kVTable = {on_method, on_get_property, nullptr, {}};

void on_name_acquired(GDBusConnection*, const gchar*, gpointer data) {
  if (const auto state = static_cast<StateRef*>(data)->lock()) {
    state->name_owned = true;
    state->try_register();
  }
}

void on_name_lost(GDBusConnection*, const gchar*, gpointer data) {
  if (const auto state = static_cast<StateRef*>(data)->lock()) state->name_owned = false;
}

}  // namespace

StatusNotifierItem::StatusNotifierItem(GDBusConnection* bus,
                                       const std::vector<config::Icon>& icons,
                                       std::string icon_name, std::string title,
                                       std::string tooltip, bool autostart_checked,
                                       MenuHandler on_menu)
    : state_(std::make_shared<State>()) {
  state_->bus = retain(bus);
  state_->bus_name = next_bus_name();
  state_->title = std::move(title);
  state_->tooltip = std::move(tooltip);
  state_->icon_name = std::move(icon_name);
  state_->pixmaps = own_variant(pixmaps_of(icons));
  std::weak_ptr<State> weak = state_;
  menu_ = std::make_unique<TrayDbusMenu>(kMenuObjectPath, state_->title, autostart_checked,
                                         std::move(on_menu), [weak] {
                                           // A token serves one menu event: the first takes it and
                                           // leaves an empty string, which the next gets unless
                                           // the host has sent another token.
                                           const auto state = weak.lock();
                                           return state ? std::exchange(state->activation_token, {})
                                                        : std::string();
                                         });
  // The object is exported before the name is asked for, so a host that learns the name finds item
  // and menu already there. The id is 0 if the export fails, which the destructor checks.
  state_->registration = g_dbus_connection_register_object(
      bus, kItemObjectPath, status_notifier_item_interface(), &kVTable, new StateRef(state_),
      free_state_ref, nullptr);
  state_->name_owner = g_bus_own_name_on_connection(
      bus, state_->bus_name.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE, on_name_acquired, on_name_lost,
      new StateRef(state_), free_state_ref);
}

StatusNotifierItem::~StatusNotifierItem() {
  g_bus_unown_name(state_->name_owner);
  if (state_->registration != 0) {
    g_dbus_connection_unregister_object(state_->bus.get(), state_->registration);
  }
}

void StatusNotifierItem::register_with_watcher() {
  state_->register_wanted = true;
  state_->try_register();
}

void StatusNotifierItem::set_tooltip(std::string text) {
  // The same text again sends no signal. A new text is stored before the signal, as hosts read it
  // in answer.
  if (text == state_->tooltip) return;
  state_->tooltip = std::move(text);
  state_->emit("NewToolTip");
}

void StatusNotifierItem::set_autostart_checked(bool checked) { menu_->set_autostart_checked(checked); }

const std::string& StatusNotifierItem::bus_name() const { return state_->bus_name; }

// The whole text goes into the title field and the last field stays empty: "Mail" gives ("",
// pixmaps, "Mail", "").
GVariant* tooltip_property(GVariant* pixmaps, const std::string& text) {
  // "@" takes a reference of its own to a value that is not floating.
  return g_variant_new("(s@a(iiay)ss)", "", pixmaps, text.c_str(), "");
}

}  // namespace brenvale::platform::gtk
