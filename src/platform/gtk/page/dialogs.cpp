/*
 * Shows a page's script dialogs as GTK message dialogs and returns the user's answers to the
 * engine. Each request goes through on_script_dialog, which either answers it unseen or has show()
 * build a window and keep it in open_. A response, a new page or destruction then leads to
 * finish(), which passes on the answer and releases everything. At most one dialog is open at a
 * time, and finish() may be called only while open_ is set.
 */
#include "platform/gtk/page/dialogs.h"

#include <gtk/gtk.h>

#include "core/start/log.h"
#include "platform/gtk/start/glib_ptr.h"

namespace brenvale::platform::gtk {
namespace {

using Clock = core::PageDialogs::Clock;

core::DialogKind kind_of(WebKitScriptDialog* dialog) {
  switch (webkit_script_dialog_get_dialog_type(dialog)) {
    case WEBKIT_SCRIPT_DIALOG_ALERT: return core::DialogKind::alert;
    case WEBKIT_SCRIPT_DIALOG_CONFIRM: return core::DialogKind::confirm;
    case WEBKIT_SCRIPT_DIALOG_PROMPT: return core::DialogKind::prompt;
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM: return core::DialogKind::leave_page;
  }
  // A type outside the known ones is treated as an alert, the kind that needs no answer.
  return core::DialogKind::alert;
}

// The answer of a dialog the user never sees: as if it had been dismissed, except that a page
// may always be left.
void answer_unseen(WebKitScriptDialog* dialog, core::DialogKind kind) {
  if (kind == core::DialogKind::confirm) webkit_script_dialog_confirm_set_confirmed(dialog, FALSE);
  if (kind == core::DialogKind::leave_page) webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
  // A prompt whose text is never set answers null.
}

}  // namespace

// One dialog on screen. The entry and the check button are children of the window and die with it;
// they stay null when the dialog has none.
struct PageDialogs::Open {
  WebKitScriptDialog* dialog;  // referenced
  core::DialogKind kind;
  GtkWidget* window = nullptr;
  GtkWidget* entry = nullptr;  // a prompt's
  GtkWidget* stop = nullptr;   // the offer to stop the page's dialogs
};

PageDialogs::PageDialogs(Setup setup) : setup_(std::move(setup)) {
  g_signal_connect(setup_.view, "script-dialog", G_CALLBACK(on_script_dialog), this);
}

PageDialogs::~PageDialogs() {
  // Disconnected first, so that no further dialog can arrive while the open one is being answered.
  g_signal_handlers_disconnect_by_data(setup_.view, this);
  if (open_) finish(false);
}

void PageDialogs::new_page() {
  // Before the rules start afresh, because finish() reports to them: the other way round, the old
  // page's dialog would be reported to the new page's rules.
  if (open_) finish(false);
  rules_.new_page();
}

gboolean PageDialogs::on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer self) {
  auto* dialogs = static_cast<PageDialogs*>(self);
  const core::DialogKind kind = kind_of(dialog);
  // A request that comes while a dialog is open is refused without asking the rules.
  const auto plan =
      dialogs->open_ ? core::PageDialogs::Plan{false, false, "another dialog is open"}
                     : dialogs->rules_.asked(dialogs->setup_.askers(),
                                             dialogs->setup_.input.last(), Clock::now());
  if (!plan.show) {
    log::expected("a page's dialog answered unseen: " + std::string(plan.why));
    answer_unseen(dialog, kind);
    // TRUE in both cases: the engine must not show a dialog of its own.
    return TRUE;
  }
  dialogs->show(dialog, kind, plan.offer_stop);
  return TRUE;
}

void PageDialogs::show(WebKitScriptDialog* dialog, core::DialogKind kind, bool offer_stop) {
  // The extra reference lets the signal handler return while the dialog still waits; finish()
  // drops it.
  auto open = std::make_unique<Open>(Open{webkit_script_dialog_ref(dialog), kind});
  GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(setup_.view));
  const std::string asker =
      core::dialog_asker(setup_.askers(), setup_.page_origin(), setup_.product);
  const bool question = kind != core::DialogKind::alert;
  // gtk_widget_get_toplevel returns the topmost widget even if that is no window, hence the check.
  // Texts go through "%s" so that a percent sign in them is not read as a format.
  open->window = gtk_message_dialog_new(
      GTK_IS_WINDOW(toplevel) ? GTK_WINDOW(toplevel) : nullptr, GTK_DIALOG_MODAL,
      question ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_INFO, GTK_BUTTONS_NONE, "%s", asker.c_str());
  GtkDialog* window = GTK_DIALOG(open->window);
  gtk_window_set_title(GTK_WINDOW(window), asker.c_str());
  const std::string message = core::dialog_message(to_string(webkit_script_dialog_get_message(dialog)));
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(window), "%s", message.c_str());
  GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(window));
  if (kind == core::DialogKind::prompt) {
    open->entry = gtk_entry_new();
    const char* text = webkit_script_dialog_prompt_get_default_text(dialog);
    gtk_entry_set_text(GTK_ENTRY(open->entry), text ? text : "");
    gtk_entry_set_activates_default(GTK_ENTRY(open->entry), TRUE);
    gtk_container_add(GTK_CONTAINER(area), open->entry);
  }
  if (offer_stop) {
    open->stop = gtk_check_button_new_with_mnemonic("_Don't let this page show more dialogs");
    gtk_container_add(GTK_CONTAINER(area), open->stop);
  }
  switch (kind) {
    case core::DialogKind::alert:
      gtk_dialog_add_button(window, "_OK", GTK_RESPONSE_OK);
      break;
    case core::DialogKind::confirm:
    case core::DialogKind::prompt:
      gtk_dialog_add_button(window, "_Cancel", GTK_RESPONSE_CANCEL);
      gtk_dialog_add_button(window, "_OK", GTK_RESPONSE_OK);
      break;
    case core::DialogKind::leave_page:
      // Leaving uses the same OK response as the other kinds, so accepted means leave in finish().
      gtk_dialog_add_button(window, "_Stay on Page", GTK_RESPONSE_CANCEL);
      gtk_dialog_add_button(window, "_Leave Page", GTK_RESPONSE_OK);
      break;
  }
  gtk_dialog_set_default_response(window, GTK_RESPONSE_OK);
  g_signal_connect(window, "response", G_CALLBACK(on_response), this);
  // Stored before the window is shown, so that any response finds it.
  open_ = std::move(open);
  gtk_widget_show_all(open_->window);
  // Return answers it, or takes the typed answer of a prompt.
  gtk_widget_grab_focus(open_->entry ? open_->entry
                                     : gtk_dialog_get_widget_for_response(window, GTK_RESPONSE_OK));
  gtk_window_present(GTK_WINDOW(open_->window));
}

void PageDialogs::on_response(GtkDialog*, gint response, gpointer self) {
  // Only OK accepts. Escape or closing the window gives another response and counts as a refusal,
  // so a prompt closed that way answers null.
  static_cast<PageDialogs*>(self)->finish(response == GTK_RESPONSE_OK);
}

void PageDialogs::finish(bool accepted) {
  // Moved out first: from here on the object counts as having no open dialog, even if a call below
  // leads back into it.
  std::unique_ptr<Open> open = std::move(open_);
  WebKitScriptDialog* dialog = open->dialog;
  switch (open->kind) {
    case core::DialogKind::alert:
      break;
    case core::DialogKind::confirm:
    case core::DialogKind::leave_page:
      webkit_script_dialog_confirm_set_confirmed(dialog, accepted);
      break;
    case core::DialogKind::prompt:
      if (accepted) webkit_script_dialog_prompt_set_text(dialog, gtk_entry_get_text(GTK_ENTRY(open->entry)));
      break;
  }
  // The tick counts whichever button was pressed, and like the typed text it must be read before
  // the window is destroyed.
  const bool stop = open->stop && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(open->stop));
  if (stop) log::expected("the user stopped the page's dialogs");
  rules_.answered(stop, Clock::now());
  // Without this, a response emitted during the teardown would call finish() again with nothing
  // open.
  g_signal_handlers_disconnect_by_data(open->window, this);
  gtk_widget_destroy(open->window);
  // Closing comes after the answer is set, since it lets the engine go on with that answer; the
  // unref then matches the reference taken in show().
  webkit_script_dialog_close(dialog);
  webkit_script_dialog_unref(dialog);
}

}  // namespace brenvale::platform::gtk
