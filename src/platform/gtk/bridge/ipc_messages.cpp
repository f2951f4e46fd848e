/*
 * Receives the calls a page posts to the script handler, checks them and sends each a one-text
 * reply. on_message hands the message to take, which compares the claimed origin with the
 * committed document's before BridgeAnswers sees the command. The reply normally goes out before
 * the signal handler returns, but a granted offline kit is held until its run in the page ends.
 * Until serve has set the view and its document, calls are rejected.
 */
#include "platform/gtk/bridge/ipc_messages.h"

#include <memory>
#include <string>
#include <utility>

#include "bridge/records.h"
#include "bridge/rejections.h"
#include "config/allow_list.h"
#include "platform/gtk/start/free_memory.h"
#include "platform/gtk/start/glib_ptr.h"
#include "platform/gtk/bridge/jsc_array.h"
#include "platform/gtk/page/offline_kit_page.h"

namespace brenvale::platform::gtk {
namespace {

constexpr std::string_view kOfflineKit = "desktop_offline_kit";

// The reply outlives the signal when the answer waits for the page (the offline kit).
struct HeldReply {
  // Takes a reference on both arguments, which the signal only lends for the length of its
  // handler.
  HeldReply(WebKitScriptMessageReply* r, JSCContext* c)
      : reply(webkit_script_message_reply_ref(r)), context(retain(c)) {}
  ~HeldReply() { webkit_script_message_reply_unref(reply); }
  HeldReply(const HeldReply&) = delete;
  HeldReply& operator=(const HeldReply&) = delete;

  WebKitScriptMessageReply* reply;
  GObjectPtr<JSCContext> context;
};

// The first character carries the verdict: a resolved true is sent as "rtrue", a rejection "no" as
// e"no", quotes included.
void send(WebKitScriptMessageReply* reply, JSCContext* context, bool resolved,
          const std::string& json) {
  std::string text;
  text.reserve(json.size() + 1);
  text += resolved ? 'r' : 'e';
  text += json;
  // The bytes borrow the storage of text without copying it, so text must stay alive and unchanged
  // while the value is made.
  GObjectPtr<JSCValue> value(jsc_value_new_string_from_bytes(
      context, GBytesPtr(g_bytes_new_static(text.data(), text.size())).get()));
  webkit_script_message_reply_return_value(reply, value.get());
}

}  // namespace

IpcMessages::IpcMessages(BridgeAnswers& answers, WebKitUserContentManager* manager,
                         std::string_view world)
    : answers_(answers), manager_(manager), world_(world) {
  // Connected before the handler is registered, so that no message can come in while nobody
  // listens.
  const std::string signal = std::string("script-message-with-reply-received::") + kIpcHandler;
  g_signal_connect(manager_, signal.c_str(), G_CALLBACK(on_message), this);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager_, kIpcHandler,
                                                                         world_.c_str());
}

IpcMessages::~IpcMessages() {
  webkit_user_content_manager_unregister_script_message_handler_in_world(manager_, kIpcHandler,
                                                                         world_.c_str());
  g_signal_handlers_disconnect_by_data(manager_, this);
}

void IpcMessages::serve(WebKitWebView* view, const CommittedDocument& document) {
  view_ = view;
  document_ = &document;
}

gboolean IpcMessages::on_message(WebKitUserContentManager*, JSCValue* value,
                                 WebKitScriptMessageReply* reply, gpointer self) {
  static_cast<IpcMessages*>(self)->take(value, reply);
  // TRUE tells the engine that the reply is taken care of, be it already sent or still held.
  return TRUE;
}

void IpcMessages::take(JSCValue* value, WebKitScriptMessageReply* reply) {
  JSCContext* context = jsc_value_get_context(value);
  auto claimed = jsc_string_at(value, 0);
  auto command_text = jsc_string_at(value, 1);
  auto body_text = jsc_string_at(value, 2);
  if (!claimed || !command_text || !body_text || !view_ || !document_) {
    send(reply, context, false, bridge::json_string("the bridge takes [origin, command, arguments]"));
    return;
  }
  const std::string command = std::move(*command_text);
  std::string body = std::move(*body_text);
  // The relay runs in the main frame only; a message from a document the view has left
  // since (or one naming another origin) is nobody's the shell knows.
  const std::string& shown = document_->origin();
  if (*claimed != shown) {
    send(reply, context, false, bridge::json_string(bridge::not_allowed_text(command)));
    return;
  }
  // Tested before the refusal, so a refused body has its memory handed back too: 2 MiB is served
  // and 17 MiB refused, and both schedule the release.
  if (body.size() > kLargeRequestBody) release_free_memory_soon();
  if (body.size() > kMaxRequestBody) {
    send(reply, context, false,
         bridge::json_string("the arguments of " + command + " exceed 16 MiB"));
    return;
  }
  const std::string origin = shown;
  auto answer = answers_.answer_from(origin, view_, command, body);
  // The arguments are dropped before the reply is built, so that large ones do not sit in memory
  // beside it.
  body.clear();
  body.shrink_to_fit();
  if (command != kOfflineKit || !answer.resolved || kit_ran_in_ == document_->number()) {
    send(reply, context, answer.resolved, answer.json);
    return;
  }
  // A page granted the offline kit gets its player and screen run in it first (once per
  // document), so that it can show the screen even where its policy forbids evaluating code.
  auto held = std::make_shared<HeldReply>(reply, context);
  auto kit = std::make_shared<std::string>(std::move(answer.json));
  // Kept to compare when the run ends: if the view went from document 7 to 8 meanwhile, the kit is
  // not marked as run in 8.
  const std::uint64_t document = document_->number();
  std::weak_ptr<IpcMessages*> self = self_;
  run_offline_kit_in_page(view_, origin, [self, held, kit, document](bool ran) {
    if (auto alive = self.lock(); alive && ran && document == (*alive)->document_->number()) {
      (*alive)->kit_ran_in_ = document;
    }
    // Sent even if the run failed or this object is gone; the callback itself owns the reply and
    // the kit.
    send(held->reply, held->context.get(), true, *kit);
  });
}

}  // namespace brenvale::platform::gtk
