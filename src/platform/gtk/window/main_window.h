// The one application window, labelled "main": built hidden from the configuration's window
// entry with the webview as its content, the default window icon, Ctrl+Q, Ctrl+W and Ctrl+P,
// and the urgency hint used for attention requests.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>

#include "base/result.h"
#include "config/config.h"

namespace brenvale::platform::gtk {

class MainWindow {
 public:
  struct Callbacks {
    std::function<void()> close_requested;  // close button, Ctrl+W
    std::function<void()> quit_requested;   // Ctrl+Q
    std::function<void()> print_requested;  // Ctrl+P
  };

  // Builds the window hidden; `content` is packed into it. Error when the icon is unusable.
  static Result<std::unique_ptr<MainWindow>> create(const config::WindowEntry& entry,
                                                    const config::Icon& icon, GtkWidget* content,
                                                    Callbacks callbacks);
  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  GtkWindow* window() const { return window_; }

  // Un-minimise, show, focus; each step runs whatever the previous one did. An activation
  // token from another program (xdg-activation on Wayland, a startup id on X11) lends the
  // focus: without it a compositor may only mark the window urgent.
  void show(const std::string& activation_token = {});
  void hide();
  // Into the task list; a hidden window is shown minimised.
  void minimize();
  // The urgency hint, withdrawn when the window gains the focus; nothing when it has it.
  // A critical request stays until then; an informational one is withdrawn after a moment,
  // the way a dock icon bounces once.
  void request_attention(bool critical);

 private:
  MainWindow(GtkWindow* window, Callbacks callbacks);
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_key(GtkWidget*, GdkEventKey* event, gpointer self);
  static gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_mapped_to_minimize(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_attention_elapsed(gpointer self);
  void cancel_attention_timer();

  GtkWindow* window_;
  Callbacks callbacks_;
  guint attention_timer_ = 0;   // withdraws an informational request
  bool critical_attention_ = false;
};

}  // namespace brenvale::platform::gtk
