// Where the engine keeps what the panel stores: cookies (persistent ones in an SQLite file),
// local storage, IndexedDB, service workers and the HTTP cache, under the user's data and
// cache folders, so that the sign-in and the panel's offline data last across starts.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "platform/gtk/start/glib_ptr.h"

namespace brenvale::platform::gtk {

// <data folder>/<identifier> and <cache folder>/<identifier> ($XDG_DATA_HOME and
// $XDG_CACHE_HOME, by the rule of core/files/state_paths.h), made private (0700) when they do not
// exist yet, with the cookies kept in "cookies.sqlite" in the data folder. Without a home for
// them at all, everything is kept in memory for this run (and the log says so).
GObjectPtr<WebKitWebsiteDataManager> make_website_data_manager(const std::string& identifier);

}  // namespace brenvale::platform::gtk
