/*
 * Sets up on-disk storage for the web engine in one pass: the data and cache folders are made, a
 * manager is built over them, and its cookie manager is then pointed at a file in the data folder.
 */
#include "platform/gtk/website_data.h"

#include <glib/gstdio.h>

#include <cerrno>
#include <cstring>

#include "core/log.h"

namespace brenvale::platform::gtk {
namespace {

constexpr const char* kCookieFile = "cookies.sqlite";
constexpr int kPrivateFolder = 0700;

void make_folder(const gchar* path) {
  if (g_mkdir_with_parents(path, kPrivateFolder) != 0) {
    // errno is kept before the message is built, as building the string may change it. A failure
    // is logged and not returned, so the manager is still made with this path.
    const int error = errno;
    log::unexpected(std::string("cannot make the folder ") + path + ": " + std::strerror(error));
  }
}

}  // namespace

GObjectPtr<WebKitWebsiteDataManager> make_website_data_manager(const std::string& identifier) {
  GCharPtr data_dir(g_build_filename(g_get_user_data_dir(), identifier.c_str(), nullptr));
  GCharPtr cache_dir(g_build_filename(g_get_user_cache_dir(), identifier.c_str(), nullptr));
  make_folder(data_dir.get());
  make_folder(cache_dir.get());
  auto manager = adopt(WEBKIT_WEBSITE_DATA_MANAGER(
      g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory", data_dir.get(),
                   "base-cache-directory", cache_dir.get(), nullptr)));
  // Without a file of their own the engine keeps cookies in memory only: every start would
  // sign the user out.
  GCharPtr cookies(g_build_filename(data_dir.get(), kCookieFile, nullptr));
  webkit_cookie_manager_set_persistent_storage(
      webkit_website_data_manager_get_cookie_manager(manager.get()), cookies.get(),
      WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  return manager;
}

}  // namespace brenvale::platform::gtk
