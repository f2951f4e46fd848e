// The scripts the shell puts into the main window's pages, set anew for every document the
// main frame is about to show: a built-in or panel page gets the bridge, the refresh-all and
// the connection-watch scripts in its main frame, any other page none of them. The watch of
// the page's frames goes into every frame of every page, in a script world of its own.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace brenvale::platform::gtk {

// One script: its text, the script world it runs in (empty: the page's own), and either that
// it goes into every frame of every page, or which of the trusted pages' main frames get it
// (unset: all of them).
struct PageScript {
  std::string text;
  std::string_view world;
  std::function<bool(const std::string& url)> only_for;
  bool every_frame = false;
};

class PageScripts {
 public:
  // `scripts` in injection order; each runs at document start.
  PageScripts(WebKitUserContentManager* manager, std::vector<PageScript> scripts);

  // Before the main frame shows `url`: the scripts when `trusted`, none otherwise.
  void prepare_for(const std::string& url, bool trusted);

  // While another view shares the manager (a related view gets its opener's, whatever it
  // was made with): none of the main frame's scripts for any new document until resume().
  // Documents that have them keep them.
  void suspend();
  void resume();

 private:
  // What one page gets: the "scheme://host/*" pattern the scripts are for (empty: none) and,
  // script by script, whether it is among them.
  struct Choice {
    std::string pattern;
    std::vector<bool> chosen;
    bool operator==(const Choice&) const = default;
  };

  void install(const Choice& choice);

  WebKitUserContentManager* manager_;
  std::vector<PageScript> scripts_;
  Choice injected_for_;
  bool suspended_ = false;
};

}  // namespace brenvale::platform::gtk
