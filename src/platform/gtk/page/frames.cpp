/*
 * Prepares the watch script for the page's frames and feeds its messages into core::PageFrames.
 * The places are asked for anew at each arrival, so they may change while the watch is running.
 */
#include "platform/gtk/page/frames.h"

#include <nlohmann/json.hpp>

#include "platform/gtk/page/frames_watch_script.h"
#include "platform/gtk/start/glib_ptr.h"
#include "platform/gtk/bridge/jsc_array.h"

namespace brenvale::platform::gtk {

std::string frames_watch_script(const core::PagePlaces& places) {
  // A JSON array is also a valid JavaScript literal, so the dumped origins need no further
  // quoting. They come first because the script's text follows as plain code.
  return "var OWN_ORIGINS = " + nlohmann::json(places.own_origins()).dump() + ";\n" +
         std::string(gtk::frames_watch_script_text);
}

FramesWatch::FramesWatch(WebKitUserContentManager* manager,
                         std::function<core::PagePlaces()> places)
    : manager_(manager), places_(std::move(places)) {
  const std::string signal = std::string("script-message-with-reply-received::") + kFramesHandler;
  // Connected before the handler is registered, so that no message can arrive unheard; the
  // destructor undoes the two in reverse order.
  g_signal_connect(manager_, signal.c_str(), G_CALLBACK(on_message), this);
  const std::string world(kFramesWorld);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager_, kFramesHandler,
                                                                         world.c_str());
}

FramesWatch::~FramesWatch() {
  const std::string world(kFramesWorld);
  webkit_user_content_manager_unregister_script_message_handler_in_world(manager_, kFramesHandler,
                                                                         world.c_str());
  g_signal_handlers_disconnect_by_data(manager_, this);
}

// [kind, id, origin] from the watch of one document; the answer is empty.
gboolean FramesWatch::on_message(WebKitUserContentManager*, JSCValue* value,
                                 WebKitScriptMessageReply* reply, gpointer self) {
  auto* watch = static_cast<FramesWatch*>(self);
  const auto kind = jsc_string_at(value, 0);
  const auto id = jsc_string_at(value, 1);
  // A message without a kind or with an empty id changes nothing, yet is still answered below.
  if (kind && id && !id->empty()) {
    // A missing origin counts as "null", an opaque one.
    if (*kind == "here") watch->frames_.arrived(*id, jsc_string_at(value, 2).value_or("null"), watch->places_());
    if (*kind == "gone") watch->frames_.gone(*id);
  }
  // The reply settles the promise that the script got when it posted the message.
  GObjectPtr<JSCValue> nothing(jsc_value_new_undefined(jsc_value_get_context(value)));
  webkit_script_message_reply_return_value(reply, nothing.get());
  return TRUE;
}

}  // namespace brenvale::platform::gtk
