/*
 * Builds the engine's website data manager, with data, cache and cookies in folders named after
 * the identifier below the user's own folders. If either of those cannot be found, it returns an
 * ephemeral manager before any folder is made.
 */
#include "platform/gtk/engine/website_data.h"

#include <glib/gstdio.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "core/start/log.h"
#include "core/files/state_paths.h"

namespace brenvale::platform::gtk {
namespace {

constexpr const char* kCookieFile = "cookies.sqlite";
constexpr int kPrivateFolder = 0700;

// A folder that already exists counts as success and keeps its mode. A failure is only logged, and
// the manager is still made with that path.
void make_folder(const gchar* path) {
  if (g_mkdir_with_parents(path, kPrivateFolder) != 0) {
    // Saved at once, since building the message may change errno.
    const int error = errno;
    log::unexpected(std::string("cannot make the folder ") + path + ": " + std::strerror(error));
  }
}

}  // namespace

GObjectPtr<WebKitWebsiteDataManager> make_website_data_manager(const std::string& identifier) {
  const auto data_home = core::user_folder(core::UserFolder::data);
  const auto cache_home = core::user_folder(core::UserFolder::cache);
  if (!data_home || !cache_home) {
    // The message comes from the data folder if that one failed, else from the cache folder.
    log::unexpected("website data kept in memory only, lost at exit: " +
                    (data_home ? cache_home : data_home).error().message);
    return adopt(webkit_website_data_manager_new_ephemeral());
  }
  const std::string data_dir = data_home.value() / identifier;
  const std::string cache_dir = cache_home.value() / identifier;
  make_folder(data_dir.c_str());
  make_folder(cache_dir.c_str());
  auto manager = adopt(WEBKIT_WEBSITE_DATA_MANAGER(
      g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory", data_dir.c_str(),
                   "base-cache-directory", cache_dir.c_str(), nullptr)));
  // Without a file of their own the engine keeps cookies in memory only: every start would
  // sign the user out.
  const std::string cookies = std::filesystem::path(data_dir) / kCookieFile;
  webkit_cookie_manager_set_persistent_storage(
      webkit_website_data_manager_get_cookie_manager(manager.get()), cookies.c_str(),
      WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  return manager;
}

}  // namespace brenvale::platform::gtk
