/*
 * Asks the file manager over the session bus to show a file, and opens the file's folder when that
 * does not work. The work runs through two callbacks: show_in_folder asks for the bus, on_bus
 * sends the call and on_shown reads the reply. A copy of the path travels along as user data, and
 * each callback takes ownership of it on entry.
 */
#include "platform/gtk/downloads/file_manager.h"

#include <gio/gio.h>

#include <string>

#include "core/start/log.h"
#include "platform/gtk/start/glib_ptr.h"
#include "platform/gtk/page/leaving.h"

namespace brenvale::platform::gtk {
namespace {

constexpr const char* kFileManager = "org.freedesktop.FileManager1";
constexpr const char* kFileManagerPath = "/org/freedesktop/FileManager1";

std::string file_uri(const std::filesystem::path& path) {
  GCharPtr uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
  // An empty string stands for a path that has no URI, such as a relative one.
  return uri ? uri.get() : std::string();
}

void open_folder_of(const std::string& file) {
  launch_default_for(file_uri(std::filesystem::path(file).parent_path()));
}

void on_shown(GObject* source, GAsyncResult* result, gpointer data) {
  const GCharPtr file(static_cast<gchar*>(data));
  ErrorSlot error;
  GVariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.out()));
  if (reply) return;
  log::expected(std::string("no file manager to show ") + file.get() + " (" + error.message() +
                "); opening its folder");
  open_folder_of(file.get());
}

void on_bus(GObject*, GAsyncResult* result, gpointer data) {
  GCharPtr file(static_cast<gchar*>(data));
  ErrorSlot error;
  auto bus = adopt(g_bus_get_finish(result, error.out()));
  if (!bus) {
    open_folder_of(file.get());
    return;
  }
  const std::string uri = file_uri(file.get());
  // The array ends with a null pointer, as "^as" in the format below expects. g_variant_new copies
  // the strings, so `uri` need not outlive this function.
  const gchar* uris[] = {uri.c_str(), nullptr};
  // Not auto-started: a file manager that does not run already may never come.
  g_dbus_connection_call(bus.get(), kFileManager, kFileManagerPath, kFileManager, "ShowItems",
                         g_variant_new("(^ass)", uris, ""), nullptr,
                         G_DBUS_CALL_FLAGS_NO_AUTO_START, 5000, nullptr, on_shown,
                         file.release());
}

}  // namespace

void show_in_folder(const std::filesystem::path& file) {
  g_bus_get(G_BUS_TYPE_SESSION, nullptr, on_bus, g_strdup(file.c_str()));
}

}  // namespace brenvale::platform::gtk
