// How often pages may make the program start another program.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "core/page/leaving.h"

namespace brenvale::core {
namespace {

using namespace std::chrono_literals;
using Clock = HandOutBudget::Clock;
using Grant = HandOutBudget::Grant;
const Clock::time_point kNow = Clock::time_point{} + 3h;

TEST(HandOutBudgetTest, OneLaunchPerPress) {
  HandOutBudget budget;
  UserInput input;
  input.pressed(kNow);
  // One click whose handler calls window.open fifty times.
  EXPECT_EQ(budget.ask("https://a.example/0", true, input, kNow + 10ms), Grant::launch);
  for (int i = 1; i < 50; ++i) {
    EXPECT_EQ(budget.ask("https://a.example/" + std::to_string(i), true, input, kNow + 10ms),
              Grant::gesture_spent);
  }
  // A gesture spent does not use up the allowance without one.
  EXPECT_EQ(budget.ask("mailto:a@b.example", false, input, kNow + 20ms), Grant::launch);
  input.pressed(kNow + 5s);
  EXPECT_EQ(budget.ask("https://a.example/next", true, input, kNow + 5s), Grant::launch);
}

TEST(HandOutBudgetTest, WithoutAGestureOnceInAWhileForTheWholeWindow) {
  HandOutBudget budget;
  UserInput input;
  int launched = 0;
  // A frame setting location to an unknown scheme every 100 ms for 20 s.
  for (auto t = 0ms; t < 20s; t += 100ms) {
    if (budget.ask("evil:frame-" + std::to_string(t.count()), false, input, kNow + t) ==
        Grant::launch) {
      ++launched;
    }
  }
  EXPECT_EQ(launched, 2);
  EXPECT_EQ(budget.ask("evil:late", false, input, kNow + 20s), Grant::launch);
}

TEST(HandOutBudgetTest, TheSameAddressAskedAgainIsARepeat) {
  HandOutBudget budget;
  UserInput input;
  input.pressed(kNow);
  EXPECT_EQ(budget.ask("https://a.example/", true, input, kNow), Grant::launch);
  EXPECT_EQ(budget.ask("https://a.example/", false, input, kNow + 1s), Grant::repeat);
  // A refused address is not remembered: the user's click on it later still opens it.
  EXPECT_EQ(budget.ask("https://b.example/", false, input, kNow + 1s), Grant::launch);
  EXPECT_EQ(budget.ask("https://c.example/", false, input, kNow + 2s), Grant::too_soon);
  input.pressed(kNow + 2500ms);
  EXPECT_EQ(budget.ask("https://c.example/", true, input, kNow + 2600ms), Grant::launch);
}

TEST(NavigationGesturesTest, TheLatestWordOnAnAddressCounts) {
  NavigationGestures gestures;
  gestures.asked("https://x.example/", true, kNow);
  EXPECT_TRUE(gestures.user_gesture("https://x.example/", kNow + 1s));
  EXPECT_FALSE(gestures.user_gesture("https://y.example/", kNow + 1s));
  gestures.asked("https://x.example/", false, kNow + 2s);
  EXPECT_FALSE(gestures.user_gesture("https://x.example/", kNow + 3s));
  gestures.asked("https://z.example/", true, kNow);
  EXPECT_FALSE(gestures.user_gesture("https://z.example/", kNow + NavigationGestures::kKept));
}

}  // namespace
}  // namespace brenvale::core
