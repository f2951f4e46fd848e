#include "platform/gtk/page/zoom.h"

#include <cmath>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "core/start/log.h"
#include "core/page/zoom_file.h"

namespace brenvale::platform::gtk {
namespace {

// A burst of steps (a wheel spun, a key held) is written once it settles.
constexpr guint kSaveDelayMs = 500;

std::optional<core::ZoomCommand> command_for_keyval(guint keyval) {
  switch (keyval) {
    case GDK_KEY_plus:
    case GDK_KEY_equal:
    case GDK_KEY_KP_Add:
      return core::ZoomCommand::in;
    case GDK_KEY_minus:
    case GDK_KEY_underscore:
    case GDK_KEY_KP_Subtract:
      return core::ZoomCommand::out;
    case GDK_KEY_0:
    case GDK_KEY_KP_0:
    case GDK_KEY_KP_Insert:
      return core::ZoomCommand::reset;
    default:
      return std::nullopt;
  }
}

// The key's command: its symbol first; else any symbol of the same key in the keyboard's
// current group and then its first one, so that a shortcut names the key rather than a level
// of it (on AZERTY the 0 key gives "à" unshifted: Ctrl+à resets, as in browsers) and works on
// layouts whose current group has no Latin symbols.
std::optional<core::ZoomCommand> command_for_key(const GdkEventKey* event) {
  if (auto command = command_for_keyval(event->keyval)) return command;
  GdkDisplay* display = event->window ? gdk_window_get_display(event->window) : gdk_display_get_default();
  GdkKeymap* keymap = display ? gdk_keymap_get_for_display(display) : nullptr;
  GdkKeymapKey* keys = nullptr;
  guint* keyvals = nullptr;
  gint count = 0;
  if (!keymap ||
      !gdk_keymap_get_entries_for_keycode(keymap, event->hardware_keycode, &keys, &keyvals, &count)) {
    return std::nullopt;
  }
  std::optional<core::ZoomCommand> found;
  for (const gint group : {gint(event->group), 0}) {
    for (gint i = 0; i < count && !found; ++i) {
      if (keys[i].group == group) found = command_for_keyval(keyvals[i]);
    }
    if (found) break;
  }
  g_free(keys);
  g_free(keyvals);
  return found;
}

}  // namespace

PageZoom::PageZoom(GtkWindow* window, WebKitWebView* view, std::filesystem::path file)
    : window_(window), view_(view), file_(std::move(file)) {
  load();
  webkit_web_view_set_zoom_level(view_, percent_ / 100.0);
  g_signal_connect(window_, "key-press-event", G_CALLBACK(on_key), this);
  g_signal_connect(view_, "scroll-event", G_CALLBACK(on_scroll), this);
}

PageZoom::~PageZoom() {
  save_now();
  g_signal_handlers_disconnect_by_data(window_, this);
  g_signal_handlers_disconnect_by_data(view_, this);
}

void PageZoom::load() {
  if (file_.empty()) return;
  std::error_code ec;
  if (!std::filesystem::exists(file_, ec) && !ec) {
    log::expected("zoom: no saved level in " + file_.string() + "; the page opens at 100 %");
    return;
  }
  Result<int> level = core::read_zoom_file(file_);
  if (!level) {
    log::unexpected("zoom: saved level not used: " + level.error().message +
                    "; the page opens at 100 %");
    return;
  }
  percent_ = saved_percent_ = level.value();
}

void PageZoom::apply(core::ZoomCommand command) { set(core::zoom_after(command, percent_)); }

void PageZoom::set(int percent) {
  if (percent == percent_) return;
  percent_ = percent;
  webkit_web_view_set_zoom_level(view_, percent_ / 100.0);
  if (file_.empty()) return;
  if (save_timer_ != 0) g_source_remove(save_timer_);
  save_timer_ = g_timeout_add(kSaveDelayMs, on_save_due, this);
}

void PageZoom::save_now() {
  if (save_timer_ != 0) g_source_remove(save_timer_);
  save_timer_ = 0;
  if (file_.empty() || percent_ == saved_percent_) return;
  if (auto written = core::write_zoom_file(file_, percent_); !written) {
    log::unexpected("zoom: level not saved: " + written.error().message);
    return;
  }
  saved_percent_ = percent_;
}

gboolean PageZoom::on_save_due(gpointer self) {
  auto* zoom = static_cast<PageZoom*>(self);
  zoom->save_timer_ = 0;
  zoom->save_now();
  return G_SOURCE_REMOVE;
}

// Ahead of the page, like the window's other shortcuts. Shift is allowed: on many layouts
// "+" is a shifted key.
gboolean PageZoom::on_key(GtkWidget*, GdkEventKey* event, gpointer self) {
  const guint modifiers = event->state & gtk_accelerator_get_default_mod_mask();
  if ((modifiers & ~GDK_SHIFT_MASK) != GDK_CONTROL_MASK) return FALSE;
  const std::optional<core::ZoomCommand> command = command_for_key(event);
  if (!command) return FALSE;
  static_cast<PageZoom*>(self)->apply(*command);
  return TRUE;
}

// Ctrl+scroll zooms instead of scrolling: one step per wheel notch, or per unit of smooth
// scrolling (touchpads) however finely it comes.
gboolean PageZoom::on_scroll(GtkWidget*, GdkEventScroll* event, gpointer self) {
  auto* zoom = static_cast<PageZoom*>(self);
  const guint modifiers = event->state & gtk_accelerator_get_default_mod_mask();
  if (modifiers != GDK_CONTROL_MASK) {
    zoom->scroll_ = 0;
    return FALSE;
  }
  switch (event->direction) {
    case GDK_SCROLL_UP:
      zoom->apply(core::ZoomCommand::in);
      break;
    case GDK_SCROLL_DOWN:
      zoom->apply(core::ZoomCommand::out);
      break;
    case GDK_SCROLL_SMOOTH: {
      zoom->scroll_ += event->delta_y;
      while (std::abs(zoom->scroll_) >= 1.0) {
        const bool up = zoom->scroll_ < 0;
        zoom->apply(up ? core::ZoomCommand::in : core::ZoomCommand::out);
        zoom->scroll_ += up ? 1.0 : -1.0;
      }
      break;
    }
    default:
      break;
  }
  return TRUE;
}

}  // namespace brenvale::platform::gtk
