// The main window's downloads: only pages on the allowed panel origins may download; a file
// goes into the download folder under a safe name that never replaces another file, through
// a partial file that takes its final name only once it is complete.
#pragma once

#include <webkit2/webkit2.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/downloads.h"
#include "core/page_places.h"

namespace brenvale::platform::gtk {

struct DownloadReports {
  // Whenever the running downloads or their progress change (an empty list when none runs).
  std::function<void(const std::vector<core::RunningDownload>&)> progress;
  // When one ends: its name, and the saved file (nullopt when it failed).
  std::function<void(const std::string& name, std::optional<std::filesystem::path> file)> ended;
};

class Downloads {
 public:
  Downloads(WebKitWebContext* context, WebKitWebView* view,
            std::function<core::PagePlaces()> places, DownloadReports reports);
  ~Downloads();
  Downloads(const Downloads&) = delete;
  Downloads& operator=(const Downloads&) = delete;

  struct Entry;

 private:
  static void on_started(WebKitWebContext* context, WebKitDownload* download, gpointer self);
  static gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer entry);
  static void on_received(WebKitDownload* download, guint64 length, gpointer entry);
  static void on_failed(WebKitDownload* download, GError* error, gpointer entry);
  static void on_finished(WebKitDownload* download, gpointer entry);

  void report_progress();
  void end(Entry& entry, std::optional<std::filesystem::path> file);

  WebKitWebContext* context_;
  WebKitWebView* view_;
  std::function<core::PagePlaces()> places_;
  DownloadReports reports_;
  std::map<WebKitDownload*, std::unique_ptr<Entry>> running_;
};

}  // namespace brenvale::platform::gtk
