// The tray icon's tooltip, built here and nowhere else.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/downloads/downloads.h"

namespace brenvale::tray {

// The product name; while the panel reports unread notifications, " — 1 new notification" or
// " — {count} new notifications" after it (an em dash between single spaces), and
// " — new notifications" while it says that something is new without a count (`unread`
// nullopt); and while downloads run, a second line: "Downloading report.pdf (45%)",
// "Downloading 2 files (10%)", without the share while no size is known.
std::string tray_tooltip(std::string_view product_name, std::optional<std::uint64_t> unread,
                         const std::vector<core::RunningDownload>& downloads);

}  // namespace brenvale::tray
