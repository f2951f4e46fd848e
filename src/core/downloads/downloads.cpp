/*
 * Holds the decisions around a download: whether it may start, where it goes, how far along it is,
 * when to announce it, when to stop it for lack of space, and how a failure is worded. No state is
 * kept between calls, so the caller supplies current figures each time. would_fill_disk builds on
 * free_space_floor, and download_failure_text on download_failure_reason.
 */
#include "core/downloads/downloads.h"

#include <algorithm>

#include "config/url.h"
#include "core/downloads/download_name.h"
#include "core/page/leaving.h"

namespace brenvale::core {

// The address itself is judged here, with no Referer: its scheme picks the test, and a scheme
// without one is refused.
bool direct_download_allowed(std::string_view url, const PagePlaces& places, Askers askers) {
  const std::string scheme = scheme_of(url);
  if (scheme == "blob") {
    // blob:<origin>/<id>: the address carries the origin of the page that made it.
    return places.trusted(url.substr(scheme.size() + 1));
  }
  if (scheme == "data") return askers == Askers::own;
  if (scheme != "http" && scheme != "https") return false;
  return places.trusted(url);
}

std::filesystem::path download_folder(std::optional<std::string_view> xdg_download_dir,
                                      std::string_view home) {
  const std::filesystem::path home_path = std::filesystem::path(home).lexically_normal();
  if (xdg_download_dir && !xdg_download_dir->empty()) {
    std::filesystem::path dir = std::filesystem::path(*xdg_download_dir).lexically_normal();
    auto without_slash = [](std::filesystem::path p) {
      return p.has_filename() ? p : p.parent_path();
    };
    if (dir.is_absolute() && without_slash(dir) != without_slash(home_path) &&
        without_slash(dir) != without_slash(dir).root_path()) {
      return without_slash(dir);
    }
  }
  return home_path / "Downloads";
}

std::optional<double> download_progress(const std::vector<RunningDownload>& running) {
  std::uint64_t received = 0, total = 0;
  for (const RunningDownload& d : running) {
    if (d.total == 0) continue;
    // Downloads of unknown size are left out of both sums, and capping received at total keeps the
    // share from passing 1: 120 of 100 counts as 100.
    received += std::min(d.received, d.total);
    total += d.total;
  }
  if (total == 0) return std::nullopt;
  return static_cast<double>(received) / static_cast<double>(total);
}

bool deserves_running_notice(std::chrono::steady_clock::duration running, std::uint64_t received) {
  return running >= kRunningNoticeAfter || received >= kRunningNoticeAfterBytes;
}

std::uint64_t free_space_floor(std::uint64_t file_system_size) {
  constexpr std::uint64_t kMostKept = 2ull * 1024 * 1024 * 1024;
  // The two limits meet at 40 GiB: a 20 GiB file system keeps 1 GiB free, a 100 GiB one 2 GiB
  // rather than 5.
  return std::min(file_system_size / 20, kMostKept);
}

bool would_fill_disk(std::uint64_t free, std::uint64_t size, std::uint64_t still_to_come) {
  const std::uint64_t needed = free_space_floor(size) + kBytesInFlight + still_to_come;
  // Free space equal to the need still passes. With a size of 100 GiB and 500 MiB to come, the
  // need is 2048 + 8 + 500 = 2556 MiB.
  return free < needed;
}

std::string download_failure_reason(DownloadFailure failure, std::string_view detail) {
  std::string why;
  // A new DownloadFailure value needs a case here; without one `why` stays empty and the message
  // loses its reason.
  switch (failure) {
    case DownloadFailure::folder_not_made: why = "The download folder could not be made"; break;
    case DownloadFailure::partial_not_made: why = "The file could not be made in the download folder"; break;
    case DownloadFailure::disk_nearly_full: why = "Stopped: the disk is nearly full"; break;
    case DownloadFailure::not_written: why = "The file could not be written"; break;
    case DownloadFailure::network: why = "The connection broke off"; break;
    case DownloadFailure::not_moved: why = "The file could not take its name"; break;
    case DownloadFailure::other: why = "The download did not finish"; break;
  }
  if (!detail.empty()) why += ": " + std::string(detail);
  return why + ".";
}

std::string download_failure_text(std::string_view name, DownloadFailure failure,
                                  std::string_view detail) {
  return std::string(name.empty() ? kFallbackDownloadName : name) + "\n" +
         download_failure_reason(failure, detail);
}

}  // namespace brenvale::core
