// The main window's downloads: only the panel's own documents may download (the policy rules
// stop a frame's download of another origin before it starts; this decides the downloads the
// engine starts without asking, such as a link's download attribute); a file goes into the
// download folder under a safe name that never replaces another file, through a partial file
// that takes its final name only once it is complete. A download that runs a while is told
// with a notification that can cancel it; one that would fill the disk stops; every failure
// is told with its reason.
#pragma once

#include <webkit2/webkit2.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/downloads/downloads.h"
#include "core/page/frames.h"
#include "core/page/places.h"

namespace brenvale::platform::gtk {

// How a download ended.
struct DownloadEnd {
  std::string name;
  std::optional<std::filesystem::path> file;  // the saved file
  std::optional<std::string> failure;         // why not, as the notification says it; none
                                              // when the user cancelled it
};

struct DownloadReports {
  // Whenever the running downloads or their progress change (an empty list when none runs).
  std::function<void(const std::vector<core::RunningDownload>&)> progress;
  // When one has run long enough to be told: `cancel` stops it (main thread). Returns what
  // takes the notice back once the download ends (may be null).
  std::function<std::function<void()>(const std::string& name, std::function<void()> cancel)> running;
  // When one ends.
  std::function<void(const DownloadEnd&)> ended;
};

class Downloads {
 public:
  Downloads(WebKitWebContext* context, WebKitWebView* view,
            std::function<core::PagePlaces()> places, std::function<core::Askers()> askers,
            DownloadReports reports);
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

  // Stops `entry` for `failure` (the system's words in `detail`); the engine then ends it.
  void stop(Entry& entry, core::DownloadFailure failure, std::string detail);
  void check_disk(Entry& entry);
  void report_progress();
  void end(Entry& entry, std::optional<std::filesystem::path> file);

  WebKitWebContext* context_;
  WebKitWebView* view_;
  std::function<core::PagePlaces()> places_;
  std::function<core::Askers()> askers_;
  DownloadReports reports_;
  std::map<WebKitDownload*, std::unique_ptr<Entry>> running_;
  std::uint64_t next_id_ = 1;
  // Work that comes back from a notification reaches this object only while it lives.
  std::shared_ptr<Downloads*> self_ = std::make_shared<Downloads*>(this);
};

}  // namespace brenvale::platform::gtk
