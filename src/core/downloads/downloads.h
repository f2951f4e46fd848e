// Which downloads the program takes, where they go, and how far the running ones are.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/page/frames.h"
#include "core/page/places.h"

namespace brenvale::core {

// A download the engine starts without a response of a frame to decide on first: a link with
// a download attribute (which the engine honours only for an address of the page's own
// origin, a blob: address, or a data: address) or the program's own. Allowed for a web or
// blob: address of a built-in or panel page (the blob: address carries the origin of the
// page that made it). A data: address names nobody: only a page without strangers in its
// frames may have asked (`askers`). (A frame's response that turns into a download is
// decided before, by the policy rules.)
bool direct_download_allowed(std::string_view url, const PagePlaces& places, Askers askers);

// The folder downloads go to: the XDG download folder when it is set, absolute and not the
// home folder itself; otherwise ~/Downloads.
std::filesystem::path download_folder(std::optional<std::string_view> xdg_download_dir,
                                      std::string_view home);

struct RunningDownload {
  std::string name;
  std::uint64_t received = 0;
  std::uint64_t total = 0;  // 0 while unknown
};

// The share done of everything running, from 0 to 1; nullopt while no size is known.
std::optional<double> download_progress(const std::vector<RunningDownload>& running);

inline constexpr std::string_view kDownloadDoneTitle = "Download complete";
inline constexpr std::string_view kDownloadFailedTitle = "Download failed";
inline constexpr std::string_view kDownloadRunningTitle = "Downloading";
inline constexpr std::string_view kShowInFolderActionLabel = "Show in folder";
inline constexpr std::string_view kCancelActionLabel = "Cancel";

// A running download is told with a notification that can cancel it once it has run this
// long or written this much, whichever comes first. Most attachments are done before: they
// get only the notification at their end. Three seconds is when a person starts to wonder
// whether the click did anything; 50 MiB is beyond a mail attachment's usual limit.
inline constexpr std::chrono::seconds kRunningNoticeAfter{3};
inline constexpr std::uint64_t kRunningNoticeAfterBytes = 50ull * 1024 * 1024;
bool deserves_running_notice(std::chrono::steady_clock::duration running, std::uint64_t received);

// The free space a download never takes from the file system it writes to: 5 % of the file
// system, but no more than 2 GiB. GNOME's housekeeping warns that a disk is nearly full at
// the same point (below 5 % free, unless more than 2 GB are free): past it the desktop
// itself starts to fail at saving its own settings and state.
std::uint64_t free_space_floor(std::uint64_t file_system_size);
// Written to the disk after the engine has received it: the engine's buffers in flight.
inline constexpr std::uint64_t kBytesInFlight = 8ull * 1024 * 1024;
// Whether a download must stop now: `free` bytes are free on a file system of `size`, and
// `still_to_come` more are announced (0 when the size is unknown).
bool would_fill_disk(std::uint64_t free, std::uint64_t size, std::uint64_t still_to_come);

// Why a download ended without its file.
enum class DownloadFailure {
  folder_not_made,   // the download folder could not be created
  partial_not_made,  // the partial file could not be created
  disk_nearly_full,  // it stopped at the free-space floor
  not_written,       // the engine could not write it (the disk full, or a write error)
  network,           // the connection broke off
  not_moved,         // the complete file could not take its name
  other,             // anything else the engine reports
};
// Why, with the system's words when there are any: "The file could not be made in the
// download folder: Permission denied."
std::string download_failure_reason(DownloadFailure failure, std::string_view detail);
// The failure notification's text: the file's name, then why.
std::string download_failure_text(std::string_view name, DownloadFailure failure,
                                  std::string_view detail);

}  // namespace brenvale::core
