/*
 * Keeps the window's and the webview's background in step with the desktop's light or dark
 * setting. GtkSettings is the meeting point: the portal's answers are written to its prefer-dark
 * property, the property's notify signal leads to apply(), and apply() repaints. The constructor
 * paints from GTK's settings at once, then asks for the session bus; when the bus comes, on_bus
 * subscribes to changes and reads the present value, and both replies end in portal_says. The
 * callbacks hold a bare pointer to the object, so the destructor has to cut each of them off.
 */
#include "platform/gtk/window/color_scheme.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/start/log.h"
#include "platform/gtk/start/session_bus.h"

namespace brenvale::platform::gtk {
namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettings = "org.freedesktop.portal.Settings";
constexpr const char* kAppearance = "org.freedesktop.appearance";
constexpr const char* kColorScheme = "color-scheme";

core::DesktopTheme desktop_theme(GtkSettings* settings) {
  gboolean prefer_dark = FALSE;
  gchar* name = nullptr;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name",
               &name, nullptr);
  core::DesktopTheme theme;
  theme.prefer_dark = prefer_dark;
  theme.theme_name = to_string(name);
  g_free(name);
  // Passed on beside the theme name, so that core::is_dark can weigh the two itself.
  if (const char* variable = std::getenv("GTK_THEME")) theme.gtk_theme = variable;
  return theme;
}

std::string css_colour(core::Rgb rgb) {
  // Seven characters and the closing zero: "#1a2b3c" fills the buffer exactly.
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", rgb.r, rgb.g, rgb.b);
  return text;
}

// The portal's answer is a variant, in older portals a variant in a variant.
std::optional<std::uint32_t> color_scheme_of(GVariantPtr held) {
  // Peels off as many layers as there are: a uint32 in a variant takes one turn, a bare uint32
  // none. Each inner value is fetched before the assignment lets go of the outer one.
  while (held && g_variant_is_of_type(held.get(), G_VARIANT_TYPE_VARIANT)) {
    held = GVariantPtr(g_variant_get_variant(held.get()));
  }
  // Reading a uint32 from a variant of another type is an error in GLib, so an unexpected answer
  // counts as no preference.
  if (!held || !g_variant_is_of_type(held.get(), G_VARIANT_TYPE_UINT32)) return std::nullopt;
  return g_variant_get_uint32(held.get());
}

}  // namespace

ColorScheme::ColorScheme(GtkWindow* window, WebKitWebView* view)
    : window_(window),
      view_(view),
      settings_(gtk_settings_get_default()),
      css_(adopt(gtk_css_provider_new())),
      cancellable_(adopt(g_cancellable_new())) {
  // The provider is still empty here; apply() fills it, and later loads into the same provider
  // restyle the window without adding it again.
  gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(window_)),
                                 GTK_STYLE_PROVIDER(css_.get()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  apply();
  for (const char* name : {"notify::gtk-application-prefer-dark-theme", "notify::gtk-theme-name"}) {
    g_signal_connect(settings_, name, G_CALLBACK(on_setting), this);
  }
  // GTK_THEME is the user's own choice for this program: the portal does not overrule it.
  if (!std::getenv("GTK_THEME")) {
    // Cancelled as this goes, so the answer never finds it gone.
    get_session_bus(cancellable_.get(),
                    [this](GDBusConnection* bus, const std::string& error) { on_bus(bus, error); });
  }
}

ColorScheme::~ColorScheme() {
  // A bus request or Read still under way ends as cancelled; a signal subscription is not covered
  // by the cancellable and is dropped separately below.
  g_cancellable_cancel(cancellable_.get());
  if (bus_ && portal_signal_) g_dbus_connection_signal_unsubscribe(bus_.get(), portal_signal_);
  // The settings object is GTK's shared one and outlives this, so its handlers would otherwise run
  // on a dead object.
  g_signal_handlers_disconnect_by_data(settings_, this);
}

void ColorScheme::apply() {
  const bool dark = core::is_dark(desktop_theme(settings_));
  // `applied_` is empty before the first call, so that one always paints; later calls repaint when
  // the answer flips, not on each theme change.
  if (applied_ == dark) return;
  applied_ = dark;
  const core::Rgb background = core::start_screen_background(dark);
  // GdkRGBA takes fractions, so a channel of 51 becomes 51 / 255 = 0.2.
  const GdkRGBA rgba{background.r / 255.0, background.g / 255.0, background.b / 255.0, 1.0};
  webkit_web_view_set_background_color(view_, &rgba);
  const std::string css = "window { background-color: " + css_colour(background) + "; }";
  gtk_css_provider_load_from_data(css_.get(), css.c_str(), -1, nullptr);
  log::expected(std::string("colour scheme: ") + (dark ? "dark" : "light"));
}

void ColorScheme::on_setting(GObject*, GParamSpec*, gpointer self) {
  static_cast<ColorScheme*>(self)->apply();
}

// Takes `value` (a full reference). The portal's preference goes to GTK's own setting, which the engine's prefers-color-scheme
// follows as well; a preference the portal takes back is taken back there too.
void ColorScheme::portal_says(GVariant* value) {
  const auto scheme = color_scheme_of(GVariantPtr(value));
  const std::optional<bool> dark = scheme ? core::portal_prefers_dark(*scheme) : std::nullopt;
  if (dark.value_or(false)) {
    gboolean already = FALSE;
    g_object_get(settings_, "gtk-application-prefer-dark-theme", &already, nullptr);
    // When prefer-dark is already on, the flag stays as it was. If the user turned it on, the flag
    // is false, and a later light answer from the portal leaves the user's setting alone.
    if (!already) {
      portal_made_dark_ = true;
      // Setting the property emits its notify signal, which runs on_setting and so apply(); no
      // direct call is needed.
      g_object_set(settings_, "gtk-application-prefer-dark-theme", TRUE, nullptr);
    }
  } else if (portal_made_dark_) {
    portal_made_dark_ = false;
    g_object_set(settings_, "gtk-application-prefer-dark-theme", FALSE, nullptr);
  }
}

void ColorScheme::on_bus(GDBusConnection* bus, const std::string& error) {
  if (!bus) {
    log::expected("colour scheme: no session bus for the settings portal: " + error);
    return;
  }
  // Our own reference, kept so that the destructor can unsubscribe on the same connection.
  bus_ = retain(bus);
  // Subscribed before the read below, so a change made between the two is not missed. kAppearance
  // is matched against the signal's first argument, so on_changed hears of that namespace alone.
  portal_signal_ = g_dbus_connection_signal_subscribe(
      bus, kPortalName, kSettings, "SettingChanged", kPortalPath, kAppearance,
      G_DBUS_SIGNAL_FLAGS_NONE, on_changed, this, nullptr);
  g_dbus_connection_call(bus, kPortalName, kPortalPath, kSettings, "Read",
                         g_variant_new("(ss)", kAppearance, kColorScheme), G_VARIANT_TYPE("(v)"),
                         G_DBUS_CALL_FLAGS_NONE, 5000, cancellable_.get(), on_read, this);
}

void ColorScheme::on_read(GObject* bus, GAsyncResult* result, gpointer data) {
  ErrorSlot error;
  GVariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, error.out()));
  // This has to come before `data` is used: a cancelled call still reports back, by which time the
  // ColorScheme may be destroyed.
  if (error.matches(G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
  if (!reply) {
    log::expected("colour scheme: the settings portal did not answer: " + error.message());
    return;
  }
  GVariant* value = nullptr;
  // "v" hands out a new reference, which portal_says takes over.
  g_variant_get(reply.get(), "(v)", &value);
  static_cast<ColorScheme*>(data)->portal_says(value);
}

void ColorScheme::on_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                             const gchar*, GVariant* parameters, gpointer self) {
  const gchar* space = nullptr;
  const gchar* key = nullptr;
  GVariant* value = nullptr;
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)"))) return;
  g_variant_get(parameters, "(&s&sv)", &space, &key, &value);
  // Other keys of the namespace arrive here too. Their value is released on this path, as
  // portal_says does not get to take it.
  if (std::string_view(key) != kColorScheme) {
    g_variant_unref(value);
    return;
  }
  static_cast<ColorScheme*>(self)->portal_says(value);
}

}  // namespace brenvale::platform::gtk
