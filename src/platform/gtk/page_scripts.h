// The scripts the shell puts into the main window's pages (the bridge, the refresh-all and
// the connection-watch scripts), set anew for every document the main frame is about to
// show: a built-in or panel page gets them, any other page none.
#pragma once

#include <webkit2/webkit2.h>

#include <string>
#include <string_view>
#include <vector>

namespace brenvale::platform::gtk {

class PageScripts {
 public:
  // `texts` in injection order; each runs at document start in the main frame only.
  PageScripts(WebKitUserContentManager* manager, std::vector<std::string_view> texts);

  // Before the main frame shows `url`: the scripts when `trusted`, none otherwise.
  void prepare_for(const std::string& url, bool trusted);

 private:
  WebKitUserContentManager* manager_;
  std::vector<std::string> texts_;
  std::string injected_for_;  // the "scheme://host/*" pattern of the scripts in place
};

}  // namespace brenvale::platform::gtk
