// Which navigations are a drop's own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/page/dropped_addresses.h"

namespace brenvale::core {
namespace {

using Clock = DroppedAddresses::Clock;
using std::chrono::milliseconds;

struct NavigationCase {
  const char* name;
  std::vector<std::string> carried;
  // False leaves the drag hovering: addresses were carried but never let go.
  bool dropped;
  // Time from the drop to the navigation.
  milliseconds after;
  std::string url;
  bool expected;
};

class DroppedNavigation : public ::testing::TestWithParam<NavigationCase> {};

TEST_P(DroppedNavigation, IsTheDropsOwnOnlyForItsAddressesSoonAfter) {
  const NavigationCase& c = GetParam();
  // A fixed start instead of the real clock, so the edge of the window can be hit to the
  // millisecond.
  const Clock::time_point start{};
  DroppedAddresses drops;
  // The addresses arrive while the drag is still under way, so they are handed over before the
  // drop is reported.
  drops.carried(c.carried);
  if (c.dropped) drops.dropped(start);
  EXPECT_EQ(drops.from_drop(c.url, start + c.after), c.expected);
}

const std::vector<std::string> kFile = {"file:///home/ana/notes%20old.txt"};
// The first is a bare origin, which comes back from a navigation with a slash added.
const std::vector<std::string> kLinks = {"https://example.org", "https://example.org/a?b#c"};

// A navigation may match any of the carried addresses, not just the first. The window includes its
// last instant: exactly kWindow passes, one millisecond more does not. An added slash is forgiven
// only after a bare origin, because with a path it names another address.
INSTANTIATE_TEST_SUITE_P(
    Drops, DroppedNavigation,
    ::testing::Values(
        NavigationCase{"DroppedFile", kFile, true, milliseconds(200), kFile[0], true},
        NavigationCase{"DroppedLinkWithPath", kLinks, true, milliseconds(0), kLinks[1], true},
        NavigationCase{"OriginGainsItsSlash", kLinks, true, milliseconds(10),
                       "https://example.org/", true},
        NavigationCase{"AtTheEndOfTheWindow", kFile, true, DroppedAddresses::kWindow, kFile[0],
                       true},
        NavigationCase{"TooLate", kFile, true, DroppedAddresses::kWindow + milliseconds(1),
                       kFile[0], false},
        // Dragged over the window and taken away again: the page's own navigations go on.
        NavigationCase{"CarriedButNotDropped", kFile, false, milliseconds(10), kFile[0], false},
        NavigationCase{"AnotherAddress", kLinks, true, milliseconds(10),
                       "https://example.org/other", false},
        NavigationCase{"SlashOnlyForAnOrigin", {"https://example.org/a"}, true,
                       milliseconds(10), "https://example.org/a/", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DroppedAddresses, ANewDragReplacesTheLastOnesAddresses) {
  DroppedAddresses drops;
  drops.carried(kFile);
  drops.carried(kLinks);
  drops.dropped(Clock::time_point{});
  // Asked at the very instant of the drop, so only the replaced list can explain the refusal.
  EXPECT_FALSE(drops.from_drop(kFile[0], Clock::time_point{}));
  // The refused question before this one has not used up the drop.
  EXPECT_TRUE(drops.from_drop(kLinks[0], Clock::time_point{}));
}

TEST(AddressesIn, ReadsUriListsAndText) {
  // Lines starting with "#" are skipped and CRLF ends a line, but "%20" stays encoded.
  EXPECT_EQ(addresses_in("# from the file manager\r\nfile:///a.txt\r\nfile:///b%20c.txt\r\n"),
            (std::vector<std::string>{"file:///a.txt", "file:///b%20c.txt"}));
  // Plain text works too: outer spaces are trimmed and blank lines yield nothing.
  EXPECT_EQ(addresses_in("  https://example.org/x  \n\n"),
            (std::vector<std::string>{"https://example.org/x"}));
  EXPECT_EQ(addresses_in(""), std::vector<std::string>{});
}

}  // namespace
}  // namespace brenvale::core
