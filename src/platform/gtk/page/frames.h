// The watch in every frame of the main window's pages (frames-watch.js, in a script world of
// the program's own): its message handler, which exists only in that world, and what it
// reports kept in core::PageFrames. The handler's messages come from the main view only: a
// sign-in popup shares the view's user content manager, but no script of the program's is
// given to a document while a popup is open (PageScripts::suspend), and the page's frames
// count as unknown from then until the next page.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <string_view>

#include "core/page/frames.h"
#include "core/page/places.h"

namespace brenvale::platform::gtk {

// The watch's script world and handler.
inline constexpr std::string_view kFramesWorld = "brenvale-frames";
inline constexpr const char* kFramesHandler = "brenvaleFrames";

// The watch's text with the page's own origins put before it.
std::string frames_watch_script(const core::PagePlaces& places);

class FramesWatch {
 public:
  FramesWatch(WebKitUserContentManager* manager, std::function<core::PagePlaces()> places);
  ~FramesWatch();
  FramesWatch(const FramesWatch&) = delete;
  FramesWatch& operator=(const FramesWatch&) = delete;

  void new_page(bool own) { frames_.new_page(own); }
  void unwatched() { frames_.unwatched(); }
  core::Askers askers() const { return frames_.askers(); }

 private:
  static gboolean on_message(WebKitUserContentManager* manager, JSCValue* value,
                             WebKitScriptMessageReply* reply, gpointer self);

  WebKitUserContentManager* manager_;
  std::function<core::PagePlaces()> places_;
  core::PageFrames frames_;
};

}  // namespace brenvale::platform::gtk
