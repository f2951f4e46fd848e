/*
 * Checks the tooltip text built from the product name, the unread count and the running downloads.
 * The unread part follows the name on the first line, and downloads add a second line.
 */
#include "tray/tray_tooltip.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace brenvale::tray {
namespace {

// An unread value of 0 adds nothing to the name, whereas nullopt means there is something new but
// no number to show.
struct TooltipCase {
  const char* name;
  std::optional<std::uint64_t> unread;
  std::vector<core::RunningDownload> downloads;
  const char* text;
};

class TrayTooltip : public ::testing::TestWithParam<TooltipCase> {};

TEST_P(TrayTooltip, NamesTheProductTheUnreadCountAndTheDownloads) {
  EXPECT_EQ(tray_tooltip("Brenvale", GetParam().unread, GetParam().downloads), GetParam().text);
}

// The percentage is cut, not rounded: 459 of 1000 is 45.9 and shows as 45. A single download is
// named, while two are only counted, here with totals of 0.
INSTANTIATE_TEST_SUITE_P(
    States, TrayTooltip,
    ::testing::Values(
        TooltipCase{"Nothing", 0, {}, "Brenvale"},
        TooltipCase{"OneUnread", 1, {}, "Brenvale \u2014 1 new notification"},
        TooltipCase{"SeveralUnread", 12, {}, "Brenvale \u2014 12 new notifications"},
        TooltipCase{"LargestCount", 9007199254740991u, {},
                    "Brenvale \u2014 9007199254740991 new notifications"},
        TooltipCase{"NewWithoutCount", std::nullopt, {}, "Brenvale \u2014 new notifications"},
        TooltipCase{"OneDownload", 0, {{"report.pdf", 459, 1000}},
                    "Brenvale\nDownloading report.pdf (45%)"},
        TooltipCase{"UnreadAboveTheDownloadLine", 3, {{"a.pdf", 1, 4}},
                    "Brenvale \u2014 3 new notifications\nDownloading a.pdf (25%)"},
        TooltipCase{"DownloadsOfUnknownSize", 2, {{"a", 1, 0}, {"b", 1, 0}},
                    "Brenvale \u2014 2 new notifications\nDownloading 2 files"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TrayTooltipName, IsTheConfiguredProductName) {
  EXPECT_EQ(tray_tooltip("Other", 1, {}), "Other \u2014 1 new notification");
}

}  // namespace
}  // namespace brenvale::tray
