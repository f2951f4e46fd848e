/*
 * Appends to the product name in a fixed order: the unread part, then a second line when downloads
 * run.
 */
#include "tray/tray_tooltip.h"

#include <cmath>

namespace brenvale::tray {

std::string tray_tooltip(std::string_view product_name, std::optional<std::uint64_t> unread,
                         const std::vector<core::RunningDownload>& downloads) {
  std::string text(product_name);
  // A count of 0 matches no branch and adds nothing.
  if (!unread) {
    text += " \u2014 new notifications";
  } else if (*unread == 1) {
    text += " \u2014 1 new notification";
  } else if (*unread > 1) {
    text += " \u2014 " + std::to_string(*unread) + " new notifications";
  }
  if (downloads.empty()) return text;
  text += "\nDownloading ";
  text += downloads.size() == 1 ? downloads.front().name : std::to_string(downloads.size()) + " files";
  if (auto share = core::download_progress(downloads)) {
    // Rounds down: a share of 0.999 reads 99%, and 100% needs a full 1.
    text += " (" + std::to_string(static_cast<int>(std::floor(*share * 100))) + "%)";
  }
  return text;
}

}  // namespace brenvale::tray
