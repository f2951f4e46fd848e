// Which places the main window's pages may be: the built-in pages, the panel (its own origin
// as resolved now and the remote origins the allow-list grants), and the sign-in origins of
// the configuration. Everything else is foreign.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "config/allow_list.h"
#include "config/url_pattern.h"

namespace brenvale::core {

enum class PageKind {
  built_in,  // brenvale://localhost/...
  panel,     // the panel's origin or a remote origin of the allow-list
  sign_in,   // an identity provider's origin from the configuration
  foreign,   // anything else, unparseable text included
};

class PagePlaces {
 public:
  // `panel_url` is the panel URL as resolved now; text that is no URL adds no origin.
  PagePlaces(std::string_view panel_url, const config::AllowList& allow_list,
             const std::vector<std::string>& sign_in_origins);

  PageKind classify(std::string_view url) const;

  // A built-in or panel page: it may have the bridge, the page scripts and downloads.
  bool trusted(std::string_view url) const;
  // The main frame may show it.
  bool main_frame_may_show(std::string_view url) const;

  // The origins ("scheme://host[:port]") of the built-in and panel pages: the asset scheme's,
  // the panel's, and those of the allow-list's patterns that name one plain origin.
  std::vector<std::string> own_origins() const;

 private:
  std::string panel_origin_;
  std::vector<config::UrlPattern> remote_;
  std::vector<std::string> remote_origins_;
  std::vector<std::string> sign_in_;
};

}  // namespace brenvale::core
