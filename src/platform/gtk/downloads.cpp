/*
 * Screens the downloads started in a web context, lets accepted ones write to a reserved partial
 * file and renames it at the end. An accepted download has an Entry in running_, which its signal
 * handlers receive as their data. The destination is decided first, then byte counts come in, and
 * the finished signal closes the entry, after a failure too. Progress and results leave through
 * the DownloadReports callbacks. An entry must outlive its handlers, so they are disconnected
 * before it is erased.
 */
#include "platform/gtk/downloads.h"

#include <fcntl.h>
#include <glib/gstdio.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>

#include "core/download_name.h"
#include "core/log.h"
#include "platform/gtk/glib_ptr.h"

namespace brenvale::platform::gtk {
namespace {

// Bounds both searches for a free name: numbers 0 to 9999 are tried, then the search gives up.
constexpr unsigned kMaxNumbered = 10000;

std::filesystem::path folder_for_downloads() {
  const char* xdg = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  return core::download_folder(xdg ? std::optional<std::string_view>(xdg) : std::nullopt,
                               g_get_home_dir());
}

// Creates the first free "name.part", "name (1).part" ... for this download alone.
std::optional<std::filesystem::path> reserve_partial(const std::filesystem::path& folder,
                                                     const std::string& name) {
  for (unsigned n = 0; n < kMaxNumbered; ++n) {
    const std::filesystem::path partial =
        folder / (core::numbered_name(name, n) + std::string(core::kPartialSuffix));
    // O_EXCL makes the test for a free name and the creation one step, so two downloads cannot
    // reserve the same file.
    const int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd >= 0) {
      ::close(fd);
      return partial;
    }
    // Only a taken name is worth another number; an error such as a missing permission would most
    // likely repeat.
    if (errno != EEXIST) {
      log::unexpected("cannot create " + partial.string() + ": " + std::strerror(errno));
      return std::nullopt;
    }
  }
  return std::nullopt;
}

// Moves the complete partial file to the first free name; never replaces a file, even one
// that appeared while the download ran.
std::optional<std::filesystem::path> publish(const std::filesystem::path& partial,
                                             const std::filesystem::path& folder,
                                             const std::string& name) {
  // Counts from 0 again, whatever number the partial file got: "name (1).part" still becomes
  // "name" if that is free.
  for (unsigned n = 0; n < kMaxNumbered; ++n) {
    const std::filesystem::path target = folder / core::numbered_name(name, n);
    // The kernel checks and renames in one step; a separate test for existence would leave a gap
    // in which another file could appear and be replaced.
    if (::renameat2(AT_FDCWD, partial.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
      return target;
    }
    if (errno == EEXIST) continue;
    if (errno != EINVAL && errno != ENOSYS) break;
    // A file system without the no-replace rename: a hard link fails on a taken name too.
    if (::link(partial.c_str(), target.c_str()) == 0) {
      ::unlink(partial.c_str());
      return target;
    }
    if (errno == EEXIST) continue;
    break;
  }
  log::unexpected("cannot move " + partial.string() + " to its name: " + std::strerror(errno));
  return std::nullopt;
}

// Gives nullopt for a missing request, missing headers or an absent header alike.
std::optional<std::string> header(WebKitURIRequest* request, const char* name) {
  SoupMessageHeaders* headers = request ? webkit_uri_request_get_http_headers(request) : nullptr;
  const char* value = headers ? soup_message_headers_get_one(headers, name) : nullptr;
  return value ? std::optional<std::string>(value) : std::nullopt;
}

}  // namespace

struct Downloads::Entry {
  Downloads* owner = nullptr;
  GObjectPtr<WebKitDownload> download;
  std::string name;  // the safe name, once the engine suggested one
  std::filesystem::path folder;
  // Also marks a download that really began: without it, the download is left out of progress
  // lists and its end is not reported.
  std::optional<std::filesystem::path> partial;
  bool failed = false;
  std::uint64_t received = 0;
  std::uint64_t total = 0;
};

Downloads::Downloads(WebKitWebContext* context, WebKitWebView* view,
                     std::function<core::PagePlaces()> places, DownloadReports reports)
    : context_(context), view_(view), places_(std::move(places)), reports_(std::move(reports)) {
  g_signal_connect(context_, "download-started", G_CALLBACK(on_started), this);
}

Downloads::~Downloads() {
  g_signal_handlers_disconnect_by_data(context_, this);
  for (auto& [download, entry] : running_) {
    // Disconnected before the cancel, whose signals could otherwise lead to end, which erases from
    // running_ while this loop walks it.
    g_signal_handlers_disconnect_by_data(download, entry.get());
    webkit_download_cancel(download);
    // on_finished no longer runs for this download, so its partial file is removed here.
    if (entry->partial) g_unlink(entry->partial->c_str());
  }
}

void Downloads::on_started(WebKitWebContext*, WebKitDownload* download, gpointer self) {
  auto* downloads = static_cast<Downloads*>(self);
  WebKitURIRequest* request = webkit_download_get_request(download);
  const core::DownloadRequest asked{
      request ? to_string(webkit_uri_request_get_uri(request)) : std::string(),
      header(request, "Referer")};
  // The signal covers the whole context, so downloads of other views are refused here too. A
  // refused one gets no entry and no handlers, hence no report.
  if (webkit_download_get_web_view(download) != downloads->view_ ||
      !core::download_allowed(asked, downloads->places_())) {
    log::expected("download refused: " + asked.url + " (from " +
                  (asked.referer ? *asked.referer : std::string("no page named")) + ")");
    webkit_download_cancel(download);
    return;
  }
  auto entry = std::make_unique<Entry>();
  entry->owner = downloads;
  entry->download = retain(download);
  // Stays valid after the move into the map, since the entry lives on the heap and only its owner
  // changes.
  Entry* raw = entry.get();
  downloads->running_[download] = std::move(entry);
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), raw);
  g_signal_connect(download, "received-data", G_CALLBACK(on_received), raw);
  g_signal_connect(download, "failed", G_CALLBACK(on_failed), raw);
  g_signal_connect(download, "finished", G_CALLBACK(on_finished), raw);
}

gboolean Downloads::on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer data) {
  auto* entry = static_cast<Entry*>(data);
  entry->name = core::safe_download_name(to_string(suggested));
  entry->folder = folder_for_downloads();
  // An existing folder counts as success. If either step fails, partial stays empty and the
  // download is cancelled.
  if (g_mkdir_with_parents(entry->folder.c_str(), 0755) != 0 ||
      !(entry->partial = reserve_partial(entry->folder, entry->name))) {
    webkit_download_cancel(download);
    return TRUE;
  }
  GCharPtr uri(g_filename_to_uri(entry->partial->c_str(), nullptr, nullptr));
  // The partial file is this download's own, made just now: the engine writes over it.
  webkit_download_set_allow_overwrite(download, TRUE);
  webkit_download_set_destination(download, uri.get());
  entry->owner->report_progress();
  return TRUE;
}

void Downloads::on_received(WebKitDownload* download, guint64, gpointer data) {
  auto* entry = static_cast<Entry*>(data);
  WebKitURIResponse* response = webkit_download_get_response(download);
  const std::uint64_t total = response ? webkit_uri_response_get_content_length(response) : 0;
  const std::uint64_t received = webkit_download_get_received_data_length(download);
  // Reported when the whole percent changes, not for every block of bytes.
  auto percent = [](std::uint64_t got, std::uint64_t all) {
    // With 200 bytes in all, going from 1 to 3 received moves 0 to 1 percent and is reported. An
    // unknown length (0) gives -1 each time, so growth alone reports nothing.
    return all ? static_cast<int>(std::floor(100.0 * static_cast<double>(got) / static_cast<double>(all))) : -1;
  };
  const bool changed = percent(received, total) != percent(entry->received, entry->total);
  // Stored before the report, which reads these fields.
  entry->received = received;
  entry->total = total;
  if (changed) entry->owner->report_progress();
}

void Downloads::on_failed(WebKitDownload*, GError* error, gpointer data) {
  auto* entry = static_cast<Entry*>(data);
  entry->failed = true;
  log::expected("download of " + entry->name + " failed: " +
                (error ? error->message : "unknown error"));
}

// The engine's last word on a download, after a failure too.
void Downloads::on_finished(WebKitDownload*, gpointer data) {
  auto* entry = static_cast<Entry*>(data);
  std::optional<std::filesystem::path> file;
  if (entry->partial) {
    if (!entry->failed) file = publish(*entry->partial, entry->folder, entry->name);
    // Reached with no file after a failed download or a failed move; either way the partial file
    // is removed.
    if (!file) g_unlink(entry->partial->c_str());
  }
  entry->owner->end(*entry, std::move(file));
}

void Downloads::end(Entry& entry, std::optional<std::filesystem::path> file) {
  // This and the name are copied out first, because the erase below destroys the entry they come
  // from.
  const bool started = entry.partial.has_value();
  // The saved name can differ from the safe one by its number, and the report should name the file
  // on disk.
  const std::string name = file ? file->filename().string() : entry.name;
  WebKitDownload* download = entry.download.get();
  g_signal_handlers_disconnect_by_data(download, &entry);
  running_.erase(download);  // `entry` is gone from here on
  // Sent after the erase, so the list no longer holds this download and is empty if it was the
  // last.
  report_progress();
  if (started && reports_.ended) reports_.ended(name, std::move(file));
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
