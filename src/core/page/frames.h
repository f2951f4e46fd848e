// The documents in the frames of the main window's page, as the program's own watch in each
// frame reports them: each document's origin as the engine gives it to the watch's script
// world, which the page's scripts cannot enter or change. The engine asks about dialogs,
// data: downloads and some navigations without saying which frame asks; this tells who could
// have asked: only the page's own documents, or strangers as well.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

#include "core/page/places.h"

namespace brenvale::core {

enum class Askers {
  own,        // only built-in or panel documents are in the page
  strangers,  // a document of another origin (or an opaque one) is in the page
  unknown,    // documents may be in the page that the watch did not see
};

class PageFrames {
 public:
  // More documents than any honest page holds: past it, the page counts as unknown.
  static constexpr std::size_t kMaxFrames = 1000;

  // The main frame committed a new document: the old one's frames are gone. `own` is
  // whether that document is a built-in or panel page.
  void new_page(bool own);
  // A document started in some frame (the main frame's own included), known by the id its
  // watch made up; "gone" when it was unloaded. A document that comes back from the
  // back-forward cache arrives again.
  void arrived(std::string_view id, std::string_view origin, const PagePlaces& places);
  void gone(std::string_view id);
  // From now until the next page, documents may come that the watch does not see.
  void unwatched() { unwatched_ = true; }

  Askers askers() const;

 private:
  std::map<std::string, bool, std::less<>> strangers_;  // id -> of another origin
  std::size_t strangers_present_ = 0;
  bool main_own_ = false;
  bool unwatched_ = true;  // nothing watched before the first page
  bool overflowed_ = false;
};

}  // namespace brenvale::core
