// Who a page's dialog names, whether it shows, and when the user may stop them.
#include <gtest/gtest.h>

#include <chrono>

#include "core/page/dialogs.h"

namespace brenvale::core {
namespace {

using namespace std::chrono_literals;
using Clock = PageDialogs::Clock;
// Well past the clock's zero, so tests can also step back from it.
const Clock::time_point kNow = Clock::time_point{} + 5h;

// The host, with its port if it has one, is shown when the askers are known to be the program's
// own. Built-in pages go by the program's name, since "localhost" would tell the user nothing.
// Strangers, unknown askers and an origin of "null" get the vague wording, so no dialog borrows
// the panel's name.
TEST(DialogAsker, NamesThePanelOnlyWhenNoStrangerCouldHaveAsked) {
  EXPECT_EQ(dialog_asker(Askers::own, "http://127.0.0.1:5173", "Brenvale"), "127.0.0.1:5173 says");
  EXPECT_EQ(dialog_asker(Askers::own, "https://app.brenvale.com", "Brenvale"), "app.brenvale.com says");
  EXPECT_EQ(dialog_asker(Askers::own, "brenvale://localhost", "Brenvale"), "Brenvale says");
  EXPECT_EQ(dialog_asker(Askers::strangers, "http://127.0.0.1:5173", "Brenvale"),
            "A page in Brenvale says");
  EXPECT_EQ(dialog_asker(Askers::unknown, "https://app.brenvale.com", "Brenvale"),
            "A page in Brenvale says");
  EXPECT_EQ(dialog_asker(Askers::own, "null", "Brenvale"), "A page in Brenvale says");
}

TEST(DialogMessage, KeptValidAndShort) {
  EXPECT_EQ(dialog_message("Delete the message?"), "Delete the message?");
  // The literal is split because b is a hex digit and would otherwise join the escape before it.
  EXPECT_EQ(dialog_message("a\xff" "b"), "a\xef\xbf\xbd" "b");
  // Five characters too long: the text is cut to the limit and the ellipsis comes on top, one
  // character beyond it.
  const std::string long_text(kMaxDialogMessage + 5, 'x');
  EXPECT_EQ(dialog_message(long_text), std::string(kMaxDialogMessage, 'x') + "\u2026");
  // Each accented letter takes two bytes, so this text has twice the limit in bytes but exactly
  // the limit in characters. It stays whole, which shows that characters are counted.
  std::string accents;
  for (std::size_t i = 0; i < kMaxDialogMessage; ++i) accents += "\u00e9";
  EXPECT_EQ(dialog_message(accents), accents);
}

TEST(PageDialogsTest, ThePanelsOwnDialogsShowWithoutAGesture) {
  PageDialogs dialogs;
  dialogs.new_page();
  const auto plan = dialogs.asked(Askers::own, std::nullopt, kNow);
  EXPECT_TRUE(plan.show);
  EXPECT_FALSE(plan.offer_stop);
}

// Unknown askers are held to the same rule as strangers. A press older than kAfterInput by one
// second no longer counts, while one two seconds old does.
TEST(PageDialogsTest, WithStrangersInThePageOnlyAfterTheUsersPress) {
  PageDialogs dialogs;
  dialogs.new_page();
  EXPECT_FALSE(dialogs.asked(Askers::strangers, std::nullopt, kNow).show);
  EXPECT_FALSE(dialogs.asked(Askers::unknown, kNow - PageDialogs::kAfterInput - 1s, kNow).show);
  EXPECT_TRUE(dialogs.asked(Askers::strangers, kNow - 2s, kNow).show);
}

TEST(PageDialogsTest, ARowOffersToStopAndStoppedDialogsAreAnsweredUnseen) {
  PageDialogs dialogs;
  dialogs.new_page();
  Clock::time_point t = kNow;
  // The user clicked once; the page then opens dialog after dialog as each is answered.
  for (unsigned n = 1; n < PageDialogs::kOfferStopFrom; ++n) {
    // The press stays at kNow while t moves on. By the second round it is 20.5 s old, and the
    // answer given 500 ms earlier is what lets the dialog show.
    const auto plan = dialogs.asked(Askers::strangers, kNow, t);
    EXPECT_TRUE(plan.show) << n;
    EXPECT_FALSE(plan.offer_stop) << n;
    t += 20s;  // long after the press: answering the last one is the gesture for the next
    dialogs.answered(false, t);
    t += 500ms;
  }
  // This is dialog number kOfferStopFrom in the row, the first to carry the offer.
  const auto third = dialogs.asked(Askers::strangers, kNow, t);
  EXPECT_TRUE(third.show);
  EXPECT_TRUE(third.offer_stop);
  // True means the user chose to stop. From then on neither a fresh press nor an hour's wait
  // brings a dialog back, even for the page's own askers; a new page does.
  dialogs.answered(true, t + 1s);
  EXPECT_FALSE(dialogs.asked(Askers::own, t + 1s, t + 2s).show);
  EXPECT_FALSE(dialogs.asked(Askers::own, std::nullopt, t + 1h).show);
  dialogs.new_page();
  EXPECT_TRUE(dialogs.asked(Askers::own, std::nullopt, t + 1h).show);
}

TEST(PageDialogsTest, APauseEndsTheRow) {
  PageDialogs dialogs;
  dialogs.new_page();
  Clock::time_point t = kNow;
  for (int n = 0; n < 5; ++n) {
    const auto plan = dialogs.asked(Askers::own, std::nullopt, t);
    EXPECT_TRUE(plan.show);
    EXPECT_FALSE(plan.offer_stop) << n;
    dialogs.answered(false, t + 1s);
    // The next dialog comes kRowGap + 1s after the last answer, so the count begins anew each
    // round and the offer does not appear.
    t += 1s + PageDialogs::kRowGap + 1s;
  }
  // After the pause a stranger's dialog needs a fresh press again.
  EXPECT_FALSE(dialogs.asked(Askers::strangers, std::nullopt, t).show);
}

}  // namespace
}  // namespace brenvale::core
