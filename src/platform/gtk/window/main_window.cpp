#include "platform/gtk/window/main_window.h"

#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include <utility>

#include "core/start/startup.h"
#include "core/window/fit.h"
#include "platform/gtk/window/geometry.h"

#include "platform/gtk/start/glib_ptr.h"
#include "platform/gtk/window/icon_pixbuf.h"

namespace brenvale::platform::gtk {
namespace {

void apply_entry(GtkWindow* window, const config::WindowEntry& entry) {
  gtk_window_set_title(window, entry.title.c_str());
  // The configured and the minimum size, reduced to fit the work area of the monitor the
  // window opens on (a small or scaled screen: 960 × 540 logical at scale 2).
  const core::LogicalSize area = work_area_of(gtk_widget_get_display(GTK_WIDGET(window)), nullptr);
  const core::LogicalSize size = core::fit_to_work_area(
      {std::int64_t(entry.width), std::int64_t(entry.height)}, area);
  // Without client-side decorations the default size is the size of the content.
  gtk_window_set_default_size(window, static_cast<int>(size.width), static_cast<int>(size.height));
  if (entry.min_width > 0 || entry.min_height > 0) {
    const core::LogicalSize minimum =
        core::fit_to_work_area(
        {std::int64_t(entry.min_width), std::int64_t(entry.min_height)}, area);
    GdkGeometry geometry{};
    geometry.min_width = static_cast<int>(minimum.width);
    geometry.min_height = static_cast<int>(minimum.height);
    gtk_window_set_geometry_hints(window, nullptr, &geometry, GDK_HINT_MIN_SIZE);
  }
  if (entry.center) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  gtk_window_set_resizable(window, entry.resizable);
  gtk_window_set_decorated(window, entry.decorations);
  gtk_window_set_deletable(window, entry.closable);
  gtk_window_set_keep_above(window, entry.always_on_top);
  gtk_window_set_focus_on_map(window, entry.focus);
  if (entry.maximized) gtk_window_maximize(window);
  if (entry.fullscreen) gtk_window_fullscreen(window);
}

}  // namespace

Result<std::unique_ptr<MainWindow>> MainWindow::create(const config::WindowEntry& entry,
                                                       const config::Icon& icon,
                                                       GtkWidget* content, Callbacks callbacks) {
  auto pixbuf = pixbuf_of(icon);
  if (!pixbuf) return pixbuf.error();
  gtk_window_set_default_icon(pixbuf.value().get());

  auto* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  apply_entry(window, entry);
  gtk_window_set_icon(window, pixbuf.value().get());
  gtk_container_add(GTK_CONTAINER(window), content);
  gtk_widget_show(content);
  return std::unique_ptr<MainWindow>(new MainWindow(window, std::move(callbacks)));
}

MainWindow::MainWindow(GtkWindow* window, Callbacks callbacks)
    : window_(window), callbacks_(std::move(callbacks)) {
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_, "key-press-event", G_CALLBACK(on_key), this);
  g_signal_connect(window_, "focus-in-event", G_CALLBACK(on_focus_in), this);
}

MainWindow::~MainWindow() {
  cancel_attention_timer();
  g_signal_handlers_disconnect_by_data(window_, this);
  gtk_widget_destroy(GTK_WIDGET(window_));
}

void MainWindow::show(const std::string& activation_token) {
  g_signal_handlers_disconnect_by_func(window_, (gpointer)on_mapped_to_minimize, this);
  gtk_window_deiconify(window_);
  const auto time = core::startup_id_time(activation_token);
#ifdef GDK_WINDOWING_WAYLAND
  // The token goes on before the window is mapped, so a window shown from hidden carries it.
  // A bare user time means nothing to a Wayland compositor.
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
  if (GDK_IS_WAYLAND_DISPLAY(display)) {
    if (!activation_token.empty() && !core::is_user_time_token(activation_token)) {
      gdk_wayland_display_set_startup_notification_id(display, activation_token.c_str());
    }
    gtk_widget_show(GTK_WIDGET(window_));
    gtk_window_present(window_);
    return;
  }
#endif
  // On X11 the window manager weighs the request by the time of the user's action. A launch's
  // startup id also ends that launch's busy cursor; a bare user time has no launch to end.
  if (!activation_token.empty() && !core::is_user_time_token(activation_token)) {
    gtk_window_set_startup_id(window_, activation_token.c_str());
  }
  guint32 when = time ? *time : GDK_CURRENT_TIME;
#ifdef GDK_WINDOWING_X11
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window_));
  if (surface && GDK_IS_X11_WINDOW(surface)) {
    // A user action just now whose time the desktop did not tell ("_TIME0": Plasma's tray
    // menu, GNOME Shell's notifications): the X server's time now is that moment. Without
    // any time, KWin leaves the window behind and marks its task, and mutter answers with
    // "is ready".
    if (!time && core::is_user_time_token(activation_token)) {
      when = gdk_x11_get_server_time(surface);
    }
    // A window shown from hidden is weighed when it is mapped, by its user time.
    if (when != GDK_CURRENT_TIME) gdk_x11_window_set_user_time(surface, when);
  }
#endif
  gtk_widget_show(GTK_WIDGET(window_));
  gtk_window_present_with_time(window_, when);
}

void MainWindow::hide() { gtk_widget_hide(GTK_WIDGET(window_)); }

// A hidden window is mapped minimised: it appears in the task list only. X11 maps it so at
// once; a Wayland compositor takes the request only once the window is mapped.
void MainWindow::minimize() {
  gtk_window_iconify(window_);
  if (gtk_widget_get_visible(GTK_WIDGET(window_))) return;
  g_signal_connect(window_, "map-event", G_CALLBACK(on_mapped_to_minimize), this);
  gtk_widget_show(GTK_WIDGET(window_));
}

gboolean MainWindow::on_mapped_to_minimize(GtkWidget*, GdkEvent*, gpointer self) {
  auto* window = static_cast<MainWindow*>(self);
  g_signal_handlers_disconnect_by_func(window->window_, (gpointer)on_mapped_to_minimize, self);
  gtk_window_iconify(window->window_);
  return FALSE;
}

void MainWindow::request_attention(bool critical) {
  if (gtk_window_is_active(window_)) return;
  critical_attention_ = critical_attention_ || critical;
  gtk_window_set_urgency_hint(window_, TRUE);
  cancel_attention_timer();
  if (!critical_attention_) {
    constexpr guint kInformationalMs = 1500;
    attention_timer_ = g_timeout_add(kInformationalMs, on_attention_elapsed, this);
  }
}

gboolean MainWindow::on_attention_elapsed(gpointer self) {
  auto* window = static_cast<MainWindow*>(self);
  window->attention_timer_ = 0;
  gtk_window_set_urgency_hint(window->window_, FALSE);
  return G_SOURCE_REMOVE;
}

void MainWindow::cancel_attention_timer() {
  if (attention_timer_ != 0) g_source_remove(attention_timer_);
  attention_timer_ = 0;
}

gboolean MainWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  auto* window = static_cast<MainWindow*>(self);
  if (window->callbacks_.close_requested) window->callbacks_.close_requested();
  return TRUE;  // never destroyed while the shell runs
}

// The standard application menu's shortcuts, ahead of the page.
gboolean MainWindow::on_key(GtkWidget*, GdkEventKey* event, gpointer self) {
  auto* window = static_cast<MainWindow*>(self);
  const guint modifiers = event->state & gtk_accelerator_get_default_mod_mask();
  if (modifiers != GDK_CONTROL_MASK) return FALSE;
  const guint key = gdk_keyval_to_lower(event->keyval);
  if (key == GDK_KEY_q && window->callbacks_.quit_requested) {
    window->callbacks_.quit_requested();
    return TRUE;
  }
  if (key == GDK_KEY_w && window->callbacks_.close_requested) {
    window->callbacks_.close_requested();
    return TRUE;
  }
  if (key == GDK_KEY_p && window->callbacks_.print_requested) {
    window->callbacks_.print_requested();
    return TRUE;
  }
  return FALSE;
}

gboolean MainWindow::on_focus_in(GtkWidget*, GdkEvent*, gpointer self) {
  auto* window = static_cast<MainWindow*>(self);
  window->cancel_attention_timer();
  window->critical_attention_ = false;
  gtk_window_set_urgency_hint(window->window_, FALSE);
  return FALSE;
}

}  // namespace brenvale::platform::gtk
