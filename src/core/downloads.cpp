/*
 * Admits or refuses a download by who asked for it, picks the folder, and sums up what is running
 * for the tooltip. The permission check leans on scheme_of and PagePlaces; the rest works from its
 * arguments alone. The tooltip takes its percentage from download_progress and leaves it out when
 * that gives nothing.
 */
#include "core/downloads.h"

#include <cmath>

#include "config/url.h"
#include "core/leaving.h"

namespace brenvale::core {

bool download_allowed(const DownloadRequest& request, const PagePlaces& places) {
  const std::string scheme = scheme_of(request.url);
  if (scheme == "blob") {
    // blob:<origin>/<id>: the address carries the origin of the page that made it.
    return places.trusted(std::string_view(request.url).substr(scheme.size() + 1));
  }
  // For web addresses the Referer decides, not the address itself, so a file on another host
  // passes when places.trusted accepts the requesting page.
  if (scheme != "http" && scheme != "https") return false;
  return request.referer && places.trusted(*request.referer);
}

std::filesystem::path download_folder(std::optional<std::string_view> xdg_download_dir,
                                      std::string_view home) {
  const std::filesystem::path home_path = std::filesystem::path(home).lexically_normal();
  if (xdg_download_dir && !xdg_download_dir->empty()) {
    std::filesystem::path dir = std::filesystem::path(*xdg_download_dir).lexically_normal();
    // Normalising keeps a trailing slash, so "/home/u/" and "/home/u" would compare unequal and
    // slip past the home folder check.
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
    received += std::min(d.received, d.total);
    total += d.total;
  }
  if (total == 0) return std::nullopt;
  return static_cast<double>(received) / static_cast<double>(total);
}

std::string tooltip_with_downloads(std::string_view base, const std::vector<RunningDownload>& running) {
  std::string text(base);
  if (running.empty()) return text;
  text += "\nDownloading ";
  text += running.size() == 1 ? running.front().name : std::to_string(running.size()) + " files";
  if (auto share = download_progress(running)) {
    // Rounded down, so 999 of 1000 bytes shows 99%.
    text += " (" + std::to_string(static_cast<int>(std::floor(*share * 100))) + "%)";
  }
  return text;
}

}  // namespace brenvale::core
