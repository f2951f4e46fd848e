// Where the engine keeps what the panel stores: cookies (persistent ones in an SQLite file),
// local storage, IndexedDB, service workers and the HTTP cache, under the user's data and
// cache folders, so that the sign-in and the panel's offline data last across starts.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "platform/gtk/glib_ptr.h"

namespace brenvale::platform::gtk {

// $XDG_DATA_HOME/<identifier> and $XDG_CACHE_HOME/<identifier>, made private (0700) when
// they do not exist yet, with the cookies kept in "cookies.sqlite" in the data folder.
GObjectPtr<WebKitWebsiteDataManager> make_website_data_manager(const std::string& identifier);

}  // namespace brenvale::platform::gtk
