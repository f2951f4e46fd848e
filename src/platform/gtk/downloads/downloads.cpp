/*
 * Follows WebKit downloads from start to end through the engine's signals. on_started refuses a
 * download or makes its Entry, on_decide_destination reserves a partial file, on_received watches
 * progress and disk space, and on_finished renames the partial file and passes the result to end.
 * A stop or a failure leaves the same way: the entry is marked, and on_finished, which follows
 * on_failed, cleans up. The handlers share the Entry in running_ and get its address as signal
 * data, so end disconnects them before it erases the entry.
 */
#include "platform/gtk/downloads/downloads.h"

#include <fcntl.h>
#include <glib/gstdio.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>

#include "core/downloads/download_name.h"
#include "core/start/log.h"
#include "platform/gtk/start/glib_ptr.h"

namespace brenvale::platform::gtk {
namespace {

using Clock = std::chrono::steady_clock;

// Bounds the search for a free name in reserve_partial and publish, so that it ends with an error
// when all are taken.
constexpr unsigned kMaxNumbered = 10000;
// How often a running download looks at the free space left.
constexpr std::uint64_t kDiskCheckEvery = 1024 * 1024;

std::filesystem::path folder_for_downloads() {
  const char* xdg = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  return core::download_folder(xdg ? std::optional<std::string_view>(xdg) : std::nullopt,
                               g_get_home_dir());
}

// Creates the first free "name.part", "name (1).part" ... for this download alone; the
// system's reason when it cannot.
std::optional<std::filesystem::path> reserve_partial(const std::filesystem::path& folder,
                                                     const std::string& name, std::string& why) {
  for (unsigned n = 0; n < kMaxNumbered; ++n) {
    const std::filesystem::path partial =
        folder / (core::numbered_name(name, n) + std::string(core::kPartialSuffix));
    // O_EXCL makes the test for a free name and the creation one step, so two downloads cannot get
    // the same partial file; it also refuses a symbolic link in that place.
    const int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd >= 0) {
      ::close(fd);
      return partial;
    }
    if (errno != EEXIST) {
      why = std::strerror(errno);
      return std::nullopt;
    }
  }
  why = "every numbered name is taken";
  return std::nullopt;
}

// Moves the complete partial file to the first free name; never replaces a file, even one
// that appeared while the download ran.
std::optional<std::filesystem::path> publish(const std::filesystem::path& partial,
                                             const std::filesystem::path& folder,
                                             const std::string& name, std::string& why) {
  // The count starts again at 0, apart from the partial file's number: a download whose partial
  // file took n = 1 still gets the plain name if that is free.
  for (unsigned n = 0; n < kMaxNumbered; ++n) {
    const std::filesystem::path target = folder / core::numbered_name(name, n);
    if (::renameat2(AT_FDCWD, partial.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
      return target;
    }
    if (errno == EEXIST) continue;
    // EINVAL and ENOSYS say that the flag is not supported, and only these go on to the hard link;
    // another error ends the search and is reported.
    if (errno != EINVAL && errno != ENOSYS) break;
    // A file system without the no-replace rename: a hard link fails on a taken name too.
    if (::link(partial.c_str(), target.c_str()) == 0) {
      ::unlink(partial.c_str());
      return target;
    }
    if (errno == EEXIST) continue;
    break;
  }
  why = std::strerror(errno);
  return std::nullopt;
}

struct FreeSpace {
  std::uint64_t free;
  std::uint64_t size;
};

std::optional<FreeSpace> free_space(const std::filesystem::path& folder) {
  struct statvfs info {};
  if (::statvfs(folder.c_str(), &info) != 0) return std::nullopt;
  // f_bavail counts the blocks an ordinary user may still fill, in units of f_frsize: 262144
  // blocks of 4096 bytes give 1 GiB. The cast comes first so that the product is made in 64 bits.
  return FreeSpace{static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize,
                   static_cast<std::uint64_t>(info.f_blocks) * info.f_frsize};
}

core::DownloadFailure failure_of(const GError* error) {
  // g_error_matches is false for a null error, so that case ends as `other`.
  if (g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_NETWORK)) {
    return core::DownloadFailure::network;
  }
  if (g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_DESTINATION)) {
    return core::DownloadFailure::not_written;
  }
  return core::DownloadFailure::other;
}

}  // namespace

// The state of one running download. running_ holds it by unique_ptr, so its address stays the
// same while the map changes and can serve as signal data.
struct Downloads::Entry {
  Downloads* owner = nullptr;
  // A cancel from a notification finds its entry by this number, because a pointer could by then
  // be gone or belong to a later download.
  std::uint64_t id = 0;
  GObjectPtr<WebKitDownload> download;
  std::string name;  // the safe name, once the engine suggested one
  std::filesystem::path folder;
  // Empty until the file is reserved. Once set, it names a file on disk that has to be renamed or
  // removed at the end, and report_progress lists only entries that have it.
  std::optional<std::filesystem::path> partial;
  Clock::time_point started = Clock::now();
  std::uint64_t received = 0;
  std::uint64_t total = 0;
  std::uint64_t checked_disk_at = 0;
  // Why it ended without its file: set by the program when it stops the download, else by
  // the engine's failure. A cancel by the user leaves it empty.
  std::optional<core::DownloadFailure> failure;
  std::string failure_detail;
  bool failed = false;
  bool stopping = false;  // the program cancelled it itself
  // Empty until a notice was asked for; once it is set, on_received does not ask again.
  std::function<void()> take_notice_back;
};

Downloads::Downloads(WebKitWebContext* context, WebKitWebView* view,
                     std::function<core::PagePlaces()> places, std::function<core::Askers()> askers,
                     DownloadReports reports)
    : context_(context),
      view_(view),
      places_(std::move(places)),
      askers_(std::move(askers)),
      reports_(std::move(reports)) {
  g_signal_connect(context_, "download-started", G_CALLBACK(on_started), this);
}

Downloads::~Downloads() {
  g_signal_handlers_disconnect_by_data(context_, this);
  for (auto& [download, entry] : running_) {
    // The signals go first: a cancel that reached on_finished would erase from running_ while this
    // loop walks it. The partial file and the notice are therefore dealt with here.
    g_signal_handlers_disconnect_by_data(download, entry.get());
    webkit_download_cancel(download);
    if (entry->partial) g_unlink(entry->partial->c_str());
    if (entry->take_notice_back) entry->take_notice_back();
  }
}

void Downloads::on_started(WebKitWebContext*, WebKitDownload* download, gpointer self) {
  auto* downloads = static_cast<Downloads*>(self);
  WebKitURIRequest* request = webkit_download_get_request(download);
  const std::string url = request ? to_string(webkit_uri_request_get_uri(request)) : std::string();
  // A refused download gets no entry and no handlers, so nothing about it reaches the reports.
  if (webkit_download_get_web_view(download) != downloads->view_ ||
      !core::direct_download_allowed(url, downloads->places_(), downloads->askers_())) {
    log::expected("download refused: " + url.substr(0, 200));
    webkit_download_cancel(download);
    return;
  }
  auto entry = std::make_unique<Entry>();
  entry->owner = downloads;
  entry->id = downloads->next_id_++;
  entry->download = retain(download);
  Entry* raw = entry.get();
  downloads->running_[download] = std::move(entry);
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), raw);
  g_signal_connect(download, "received-data", G_CALLBACK(on_received), raw);
  g_signal_connect(download, "failed", G_CALLBACK(on_failed), raw);
  g_signal_connect(download, "finished", G_CALLBACK(on_finished), raw);
}

// Returns TRUE on every path, which tells the engine that the question is settled here, also when
// the download has just been stopped.
gboolean Downloads::on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer data) {
  auto* entry = static_cast<Entry*>(data);
  Downloads& owner = *entry->owner;
  entry->name = core::safe_download_name(to_string(suggested));
  entry->folder = folder_for_downloads();
  if (g_mkdir_with_parents(entry->folder.c_str(), 0755) != 0) {
    owner.stop(*entry, core::DownloadFailure::folder_not_made, std::strerror(errno));
    return TRUE;
  }
  WebKitURIResponse* response = webkit_download_get_response(download);
  entry->total = response ? webkit_uri_response_get_content_length(response) : 0;
  // Looked at before the first byte: `received` is still 0, so the whole announced length counts
  // as still to come.
  owner.check_disk(*entry);
  if (entry->stopping) return TRUE;
  std::string why;
  entry->partial = reserve_partial(entry->folder, entry->name, why);
  if (!entry->partial) {
    owner.stop(*entry, core::DownloadFailure::partial_not_made, why);
    return TRUE;
  }
  GCharPtr uri(g_filename_to_uri(entry->partial->c_str(), nullptr, nullptr));
  // The partial file is this download's own, made just now: the engine writes over it.
  webkit_download_set_allow_overwrite(download, TRUE);
  webkit_download_set_destination(download, uri.get());
  owner.report_progress();
  return TRUE;
}

void Downloads::on_received(WebKitDownload* download, guint64, gpointer data) {
  auto* entry = static_cast<Entry*>(data);
  Downloads& owner = *entry->owner;
  if (entry->stopping) return;
  WebKitURIResponse* response = webkit_download_get_response(download);
  const std::uint64_t total = response ? webkit_uri_response_get_content_length(response) : 0;
  const std::uint64_t received = webkit_download_get_received_data_length(download);
  // Reported when the whole percent changes, not for every block of bytes.
  auto percent = [](std::uint64_t got, std::uint64_t all) {
    return all ? static_cast<int>(std::floor(100.0 * static_cast<double>(got) / static_cast<double>(all))) : -1;
  };
  // Compared before the new values are stored. Of 200 MB, 3 MB and 3.9 MB both give 1 and nothing
  // is reported; 4 MB gives 2. While the length is unknown both sides are -1, so arriving bytes
  // report no progress.
  const bool changed = percent(received, total) != percent(entry->received, entry->total);
  entry->received = received;
  entry->total = total;
  if (received - entry->checked_disk_at >= kDiskCheckEvery) owner.check_disk(*entry);
  if (entry->stopping) return;
  if (!entry->take_notice_back && owner.reports_.running &&
      core::deserves_running_notice(Clock::now() - entry->started, received)) {
    std::weak_ptr<Downloads*> self = owner.self_;
    const std::uint64_t id = entry->id;
    entry->take_notice_back = owner.reports_.running(entry->name, [self, id] {
      auto alive = self.lock();
      if (!alive) return;
      for (auto& [running, candidate] : (*alive)->running_) {
        if (candidate->id != id) continue;
        log::expected("download of " + candidate->name + " cancelled by the user");
        // The entry is not marked as stopping, so on_failed takes this for the user's cancel. The
        // return comes at once because the cancel can lead to end, which erases the element this
        // loop stands on.
        webkit_download_cancel(running);
        return;
      }
    });
    // A null answer is replaced by an empty function, or the notice would be asked for again at
    // the next block.
    if (!entry->take_notice_back) entry->take_notice_back = [] {};
  }
  if (changed) owner.report_progress();
}

// Stops a download before the file system's free space goes below the floor.
void Downloads::check_disk(Entry& entry) {
  entry.checked_disk_at = entry.received;
  const auto space = free_space(entry.folder);
  if (!space) return;  // the engine's own write error says it if the disk is gone
  // With 500 MB announced and 200 MB received, 300 MB are to come. An unknown length (0), or more
  // bytes than announced, would make the unsigned subtraction wrap round, so it counts as 0.
  const std::uint64_t still_to_come = entry.total > entry.received ? entry.total - entry.received : 0;
  if (core::would_fill_disk(space->free, space->size, still_to_come)) {
    stop(entry, core::DownloadFailure::disk_nearly_full,
         std::to_string(space->free / (1024 * 1024)) + " MiB free");
  }
}

void Downloads::stop(Entry& entry, core::DownloadFailure failure, std::string detail) {
  if (entry.stopping) return;
  // Marked before the cancel, so that on_failed finds `stopping` set and keeps this reason. The
  // test above lets the first reason win.
  entry.stopping = true;
  entry.failure = failure;
  entry.failure_detail = std::move(detail);
  webkit_download_cancel(entry.download.get());
}

void Downloads::on_failed(WebKitDownload*, GError* error, gpointer data) {
  auto* entry = static_cast<Entry*>(data);
  entry->failed = true;
  // The engine gives the same error code for a cancel by the program as for one by the user;
  // `stopping` tells them apart.
  const bool by_user = !entry->stopping &&
                       g_error_matches(error, WEBKIT_DOWNLOAD_ERROR,
                                       WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER);
  if (!entry->stopping && !by_user) {
    entry->failure = failure_of(error);
    entry->failure_detail = error ? error->message : "";
  }
  if (entry->failure) {
    log::unexpected("download of " + entry->name + " failed: " +
                    core::download_failure_reason(*entry->failure, entry->failure_detail));
  }
}

// The engine's last word on a download, after a failure too.
void Downloads::on_finished(WebKitDownload*, gpointer data) {
  auto* entry = static_cast<Entry*>(data);
  std::optional<std::filesystem::path> file;
  if (entry->partial) {
    if (!entry->failed) {
      std::string why;
      file = publish(*entry->partial, entry->folder, entry->name, why);
      if (!file) {
        entry->failure = core::DownloadFailure::not_moved;
        entry->failure_detail = why;
        log::unexpected("cannot move " + entry->partial->string() + " to its name: " + why);
      }
    }
    // Reached with no file after a failure, a cancel or a failed move: the partial file is removed
    // in each case.
    if (!file) g_unlink(entry->partial->c_str());
  }
  entry->owner->end(*entry, std::move(file));
}

void Downloads::end(Entry& entry, std::optional<std::filesystem::path> file) {
  // The saved file's name may carry a number that the suggested one lacks, so it is preferred.
  // These are copies, still usable after the entry is erased.
  DownloadEnd ended{file ? file->filename().string() : entry.name, file, std::nullopt};
  if (!file && entry.failure) {
    ended.failure = core::download_failure_text(ended.name, *entry.failure, entry.failure_detail);
  }
  // Nothing began (the engine refused it before a name came) and nothing went wrong.
  const bool tell = file || ended.failure;
  if (entry.take_notice_back) entry.take_notice_back();
  WebKitDownload* download = entry.download.get();
  g_signal_handlers_disconnect_by_data(download, &entry);
  running_.erase(download);  // `entry` is gone from here on
  // Comes after the erase, so that the list no longer holds this download, and before the report
  // of its end.
  report_progress();
  if (tell && reports_.ended) reports_.ended(ended);
}

void Downloads::report_progress() {
  if (!reports_.progress) return;
  std::vector<core::RunningDownload> running;
  for (const auto& [download, entry] : running_) {
    if (entry->partial) running.push_back({entry->name, entry->received, entry->total});
  }
  reports_.progress(running);
}

}  // namespace brenvale::platform::gtk
