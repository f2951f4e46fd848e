// The close notice goes out once per process, and only the main window's close requests lead
// to anything.
#include "core/window/close_notice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/window/events.h"

namespace brenvale::core {
namespace {

TEST(CloseNotice, Texts) {
  EXPECT_EQ(close_notice_title("Brenvale"), "Brenvale is still running");
  EXPECT_EQ(kCloseNoticeBody,
            "You'll keep getting mail, chat and call alerts. Quit from the tray icon or Ctrl+Q.");
}

// A fresh local flag keeps this test apart from the process-wide one. set_first_time() answers
// true for the call that changes the flag, and later calls answer false without clearing it.
TEST(CloseNotice, FlagIsSetByTheFirstCallOnly) {
  CloseNoticeFlag flag;
  EXPECT_FALSE(flag.is_set());
  EXPECT_TRUE(flag.set_first_time());
  EXPECT_TRUE(flag.is_set());
  EXPECT_FALSE(flag.set_first_time());
  EXPECT_FALSE(flag.set_first_time());
  EXPECT_TRUE(flag.is_set());
}

TEST(CloseNotice, RacingClosesPostOneNotice) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 200;
  for (int round = 0; round < kRounds; ++round) {
    CloseNoticeFlag flag;
    // Holds the threads back until they have all been created. Without it an early thread could
    // finish before the next one starts, and the calls would hardly overlap.
    std::atomic<bool> go{false};
    std::atomic<int> notices{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
      // The lambda captures this round's flag, go and notices by reference, so every thread has to
      // be joined before the round ends and they are destroyed.
      threads.emplace_back([&] {
        while (!go.load()) std::this_thread::yield();
        if (plan_close_request("main", flag).post_close_notice) ++notices;
      });
    }
    go.store(true);
    for (auto& thread : threads) thread.join();
    // Exactly one: 0 would mean the notice got lost, 2 or more that two threads both saw a clear
    // flag. ASSERT stops at the first bad round.
    ASSERT_EQ(notices.load(), 1) << "round " << round;
  }
}

TEST(CloseNotice, TheProcessHasOneFlag) {
  EXPECT_EQ(&close_notice_flag(), &close_notice_flag());
}

TEST(WindowEvents, CloseRequests) {
  struct Step {
    std::string name;
    std::string label;
    ClosePlan expected;
  };
  // One flag through the whole table: the order of the rows is a run of the program.
  const std::vector<Step> steps{
      {"OtherWindowFirst", "settings", {false, false, false}},
      {"FirstCloseOfMain", "main", {true, true, true}},
      {"SecondCloseOfMain", "main", {true, true, false}},
      {"OtherWindowLater", "settings", {false, false, false}},
      {"ThirdCloseOfMain", "main", {true, true, false}},
      {"LabelCaseMatters", "Main", {false, false, false}},
  };
  // Shared by all rows on purpose. The settings row leaves it clear, so the first close of main
  // still gets the notice; that row sets it, and the later main rows expect none.
  CloseNoticeFlag flag;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    const ClosePlan plan = plan_close_request(step.label, flag);
    EXPECT_EQ(plan.cancel_close, step.expected.cancel_close);
    EXPECT_EQ(plan.hide, step.expected.hide);
    EXPECT_EQ(plan.post_close_notice, step.expected.post_close_notice);
  }
}

TEST(WindowEvents, WithoutATrayHostTheWindowIsMinimisedAndTheNoticeWaits) {
  CloseNoticeFlag flag;
  const ClosePlan minimised = plan_close_request("main", flag, /*tray_host_present=*/false);
  EXPECT_TRUE(minimised.cancel_close);
  EXPECT_TRUE(minimised.minimize);
  EXPECT_FALSE(minimised.hide);
  EXPECT_FALSE(minimised.post_close_notice);
  // Minimising must not use up the one notice, or the later close that really hides the window
  // would pass without a word.
  EXPECT_FALSE(flag.is_set());
  const ClosePlan hidden = plan_close_request("main", flag, /*tray_host_present=*/true);
  EXPECT_TRUE(hidden.hide);
  EXPECT_FALSE(hidden.minimize);
  EXPECT_TRUE(hidden.post_close_notice) << "the first close that hides posts the notice";
}

// If another window's close set the flag, the main window's first close would hide it without the
// notice.
TEST(WindowEvents, OtherWindowsLeaveTheFlagClear) {
  CloseNoticeFlag flag;
  (void)plan_close_request("settings", flag);
  EXPECT_FALSE(flag.is_set());
}

}  // namespace
}  // namespace brenvale::core
