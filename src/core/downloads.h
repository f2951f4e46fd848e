// Which downloads the program takes, where they go, and how a running download is shown.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/page_places.h"

namespace brenvale::core {

// Who asked for a download, as the engine reports it: the request's URL and its Referer
// header (set by the engine to the page that made the request; page script cannot name
// another origin there).
struct DownloadRequest {
  std::string url;
  std::optional<std::string> referer;
};

// Only a built-in or panel page may download: a blob: address made by such a page, or a
// web address requested from one (its Referer). Everything else, data: addresses and
// requests without a Referer included, is refused.
bool download_allowed(const DownloadRequest& request, const PagePlaces& places);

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

// The tray tooltip: `base` (what the unread count says), and a second line while downloads
// run: "Downloading report.pdf (45%)", "Downloading 2 files (10%)", without the share
// while no size is known.
std::string tooltip_with_downloads(std::string_view base, const std::vector<RunningDownload>& running);

inline constexpr std::string_view kDownloadDoneTitle = "Download complete";
inline constexpr std::string_view kDownloadFailedTitle = "Download failed";
inline constexpr std::string_view kShowInFolderActionLabel = "Show in folder";

}  // namespace brenvale::core
