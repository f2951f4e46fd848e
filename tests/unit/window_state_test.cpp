// The window-state store's rules, over a fake window: restore order, the monitor check,
// following moves and resizes, the update rule on close and exit, the empty state.
#include "core/window/state.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "fake_window.h"

namespace brenvale::core {
namespace {

using testing::FakeWindow;
using Calls = std::vector<std::string>;

constexpr std::int32_t kMaxI32 = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMinI32 = std::numeric_limits<std::int32_t>::min();
constexpr std::uint32_t kMaxU32 = std::numeric_limits<std::uint32_t>::max();

// An entry as this program records it on X11: logical pixels, the position told by X.
WindowState state(std::uint32_t width, std::uint32_t height, std::int32_t x, std::int32_t y) {
  WindowState s;
  s.logical = true;
  s.position_origin = PositionOrigin::x11;
  s.width = width;
  s.height = height;
  // Setting the previous position equal to the current one describes a window that has not moved
  // yet, which is also what the store records for a window seen for the first time.
  s.x = s.prev_x = x;
  s.y = s.prev_y = y;
  return s;
}

// Gives the entry an earlier place of its own, so that a test can tell which of the two positions
// was used. This helper and the ones after it take a copy, so they can be nested in a table.
WindowState with_prev(WindowState s, std::int32_t prev_x, std::int32_t prev_y) {
  s.prev_x = prev_x;
  s.prev_y = prev_y;
  return s;
}
WindowState maximized(WindowState s) {
  s.maximized = true;
  return s;
}
WindowState undecorated(WindowState s) {
  s.decorated = false;
  return s;
}
WindowState fullscreen(WindowState s) {
  s.fullscreen = true;
  return s;
}
WindowState hidden(WindowState s) {
  s.visible = false;
  return s;
}

// Each area is x, y, width and height, so the first monitor covers x from 0 to 1919 and y from 0
// to 1079.
const std::vector<MonitorArea> kOneMonitor{{0, 0, 1920, 1080}};
const std::vector<MonitorArea> kTwoMonitors{{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
const std::vector<MonitorArea> kLeftOfPrimary{{-1280, 0, 1280, 1024}, {0, 0, 1920, 1080}};

// ---- Restore with a saved entry --------------------------------------------------------

struct RestoreCase {
  std::string name;
  WindowState saved;
  std::vector<MonitorArea> monitors;
  // The setter that is to fail, or empty for none. The failing call is still recorded, so
  // expected_calls ends with it.
  std::string failing_call;
  // Each case spells this out although it has a default, because expected_calls comes after it in
  // the braces.
  StateFlags flags = kShellStateFlags;
  Calls expected_calls;
  bool expected_ok = true;
};

class RestoreTest : public ::testing::TestWithParam<RestoreCase> {};

// The whole list of calls is compared, so a call too many, one too few or a changed order fails
// alike.
TEST_P(RestoreTest, AppliesTheSavedStateInOrder) {
  const RestoreCase& c = GetParam();
  WindowStateStore store({{"main", c.saved}}, c.flags);
  FakeWindow window;
  window.attached = c.monitors;
  window.failing_call = c.failing_call;

  Result<void> result = store.restore("main", window);

  EXPECT_EQ(window.calls, c.expected_calls);
  EXPECT_EQ(result.ok(), c.expected_ok);
  // Restoring never changes the saved entry.
  EXPECT_EQ(store.entry("main"), c.saved);
}

// The order is decorations, position, size, maximize, fullscreen. Maximize is called only when it
// is set, while fullscreen is set either way. The position is applied only if one corner of the
// saved rectangle lies on a monitor: 800x600 at -700,-500 reaches 100,100 and passes, but at
// 1920,0 even the nearest corner is one pixel past the edge. Size and the rest are applied without
// a position too. The rectangle from the lowest 32-bit position covers the whole monitor, yet has
// no corner on it and is not moved.
INSTANTIATE_TEST_SUITE_P(
    WindowState, RestoreTest,
    ::testing::Values(
        RestoreCase{"Normal", state(800, 600, 100, 50), kOneMonitor, "", kShellStateFlags,
                    {"decorations true", "position 100,50", "size 800x600", "fullscreen false"}},
        RestoreCase{"MaximizedMovesToPreviousPosition",
                    maximized(with_prev(state(800, 600, 0, 0), 140, 90)), kOneMonitor, "",
                    kShellStateFlags,
                    {"decorations true", "position 140,90", "size 800x600", "maximize",
                     "fullscreen false"}},
        RestoreCase{"NotMaximizedIgnoresPreviousPosition",
                    with_prev(state(800, 600, 300, 200), 10, 10), kOneMonitor, "",
                    kShellStateFlags,
                    {"decorations true", "position 300,200", "size 800x600", "fullscreen false"}},
        RestoreCase{"Undecorated", undecorated(state(800, 600, 100, 50)), kOneMonitor, "",
                    kShellStateFlags,
                    {"decorations false", "position 100,50", "size 800x600", "fullscreen false"}},
        RestoreCase{"Fullscreen", fullscreen(state(1920, 1080, 0, 0)), kOneMonitor, "",
                    kShellStateFlags,
                    {"decorations true", "position 0,0", "size 1920x1080", "fullscreen true"}},
        RestoreCase{"VisibilityIsNeverApplied", hidden(state(800, 600, 100, 50)), kOneMonitor, "",
                    kShellStateFlags,
                    {"decorations true", "position 100,50", "size 800x600", "fullscreen false"}},
        // The monitor check.
        RestoreCase{"OffEveryMonitorKeepsCreatedPosition", state(800, 600, 5000, 5000),
                    kOneMonitor, "", kShellStateFlags,
                    {"decorations true", "size 800x600", "fullscreen false"}},
        RestoreCase{"MaximizedOffEveryMonitorIsStillMaximized",
                    maximized(with_prev(state(800, 600, 5000, 0), 5100, 40)), kOneMonitor, "",
                    kShellStateFlags,
                    {"decorations true", "size 800x600", "maximize", "fullscreen false"}},
        RestoreCase{"NoMonitorAttached", state(800, 600, 100, 50), {}, "", kShellStateFlags,
                    {"decorations true", "size 800x600", "fullscreen false"}},
        RestoreCase{"OnlyBottomRightCornerOnMonitor", state(800, 600, -700, -500), kOneMonitor,
                    "", kShellStateFlags,
                    {"decorations true", "position -700,-500", "size 800x600",
                     "fullscreen false"}},
        RestoreCase{"OnlyTopRightCornerOnMonitor", state(800, 600, -700, 1000), kOneMonitor, "",
                    kShellStateFlags,
                    {"decorations true", "position -700,1000", "size 800x600",
                     "fullscreen false"}},
        RestoreCase{"OnlyBottomLeftCornerOnMonitor", state(800, 600, 1900, -500), kOneMonitor,
                    "", kShellStateFlags,
                    {"decorations true", "position 1900,-500", "size 800x600",
                     "fullscreen false"}},
        RestoreCase{"CornerOnSecondMonitor", state(800, 600, 2500, 300), kTwoMonitors, "",
                    kShellStateFlags,
                    {"decorations true", "position 2500,300", "size 800x600", "fullscreen false"}},
        RestoreCase{"SecondMonitorDetached", state(800, 600, 2500, 300), kOneMonitor, "",
                    kShellStateFlags, {"decorations true", "size 800x600", "fullscreen false"}},
        RestoreCase{"MonitorLeftOfPrimary", state(800, 600, -1000, 100), kLeftOfPrimary, "",
                    kShellStateFlags,
                    {"decorations true", "position -1000,100", "size 800x600",
                     "fullscreen false"}},
        RestoreCase{"CornerOnLastPixelCounts", state(800, 600, 1919, 1079), kOneMonitor, "",
                    kShellStateFlags,
                    {"decorations true", "position 1919,1079", "size 800x600",
                     "fullscreen false"}},
        RestoreCase{"CornerJustPastMonitorEdgeDoesNot", state(800, 600, 1920, 0), kOneMonitor, "",
                    kShellStateFlags, {"decorations true", "size 800x600", "fullscreen false"}},
        RestoreCase{"ExtremeValuesDoNotOverflow", state(kMaxU32, kMaxU32, kMaxI32, kMaxI32),
                    kOneMonitor, "", kShellStateFlags,
                    {"decorations true", "size 4294967295x4294967295", "fullscreen false"}},
        RestoreCase{"CoveringTheMonitorWithNoCornerOnIt",
                    state(kMaxU32, kMaxU32, kMinI32, kMinI32), kOneMonitor, "", kShellStateFlags,
                    {"decorations true", "size 4294967295x4294967295", "fullscreen false"}},
        // The first failure stops the restore.
        RestoreCase{"DecorationsFail", maximized(state(800, 600, 100, 50)), kOneMonitor,
                    "decorations", kShellStateFlags, {"decorations true"}, false},
        RestoreCase{"PositionFails", maximized(state(800, 600, 100, 50)), kOneMonitor, "position",
                    kShellStateFlags, {"decorations true", "position 100,50"}, false},
        RestoreCase{"SizeFails", maximized(state(800, 600, 100, 50)), kOneMonitor, "size",
                    kShellStateFlags, {"decorations true", "position 100,50", "size 800x600"},
                    false},
        RestoreCase{"MaximizeFails", maximized(state(800, 600, 100, 50)), kOneMonitor,
                    "maximize", kShellStateFlags,
                    {"decorations true", "position 100,50", "size 800x600", "maximize"}, false},
        RestoreCase{"FullscreenFails", state(800, 600, 100, 50), kOneMonitor, "fullscreen",
                    kShellStateFlags,
                    {"decorations true", "position 100,50", "size 800x600", "fullscreen false"},
                    false},
        // A store that keeps less applies less.
        RestoreCase{"OnlySizeKept", maximized(undecorated(state(800, 600, 100, 50))), kOneMonitor,
                    "", kStateSize, {"size 800x600"}},
        RestoreCase{"EverythingKept", maximized(state(800, 600, 100, 50)), kOneMonitor, "",
                    kAllStateFlags,
                    {"decorations true", "position 100,50", "size 800x600", "maximize",
                     "fullscreen false"}}),
    [](const ::testing::TestParamInfo<RestoreCase>& info) { return info.param.name; });

TEST(WindowStateFlags, TheShellKeepsEverythingButVisibility) {
  // The plain number pins the value itself, so renumbering or adding a flag to the shell's set
  // fails here.
  EXPECT_EQ(kShellStateFlags, 55u);
  EXPECT_EQ(kStateSize | kStatePosition | kStateMaximized | kStateVisible | kStateDecorations |
                kStateFullscreen,
            kAllStateFlags);
}

// ---- Restore without a usable entry: the current geometry becomes the entry ----------------

struct RecordCase {
  std::string name;
  bool has_entry;  // an entry equal to the empty state, or none at all
  // Kept as a whole window so a case can set its flags as well as its geometry.
  FakeWindow window;
  WindowState expected;
};

class RecordTest : public ::testing::TestWithParam<RecordCase> {};

TEST_P(RecordTest, RecordsTheCurrentGeometryAndChangesNothing) {
  const RecordCase& c = GetParam();
  WindowStateMap initial;
  // A saved entry equal to the empty state has to behave exactly like a missing one, so each
  // window appears in the table both ways.
  if (c.has_entry) initial.emplace("main", kEmptyWindowState);
  WindowStateStore store(initial);
  // The parameter is const and restore needs a window it may change, hence the copy.
  FakeWindow window = c.window;

  ASSERT_TRUE(store.restore("main", window).ok());

  // With nothing to restore, the window must be read but not touched.
  EXPECT_EQ(window.calls, Calls{});
  EXPECT_EQ(store.entry("main"), c.expected);
}

FakeWindow window_at(WindowSize size, WindowPosition position) {
  FakeWindow w;
  w.size = size;
  w.position = position;
  return w;
}

// Flags that are all unusual and a negative x: a store that recorded fixed values in place of the
// window's own would be found out.
FakeWindow odd_window() {
  FakeWindow w = window_at({1024, 640}, {-20, 30});
  w.maximized = true;
  w.decorated = false;
  w.fullscreen = true;
  return w;
}

// The entry expected from odd_window(), with the previous position equal to the current one.
WindowState odd_state() {
  WindowState s = state(1024, 640, -20, 30);
  s.maximized = true;
  s.decorated = false;
  s.fullscreen = true;
  return s;
}

INSTANTIATE_TEST_SUITE_P(
    WindowState, RecordTest,
    ::testing::Values(
        RecordCase{"NoEntry", false, window_at({1366, 860}, {277, 110}),
                   state(1366, 860, 277, 110)},
        RecordCase{"EmptyStateCountsAsNoEntry", true, window_at({1366, 860}, {277, 110}),
                   state(1366, 860, 277, 110)},
        RecordCase{"NoEntryOddWindow", false, odd_window(), odd_state()},
        RecordCase{"EmptyStateOddWindow", true, odd_window(), odd_state()}),
    [](const ::testing::TestParamInfo<RecordCase>& info) { return info.param.name; });

TEST(WindowStateRestore, AnEntryDifferingFromTheEmptyStateInOneMemberIsApplied) {
  WindowState saved = kEmptyWindowState;
  // One differing member is enough to make the entry count as saved.
  saved.decorated = false;
  WindowStateStore store({{"main", saved}});
  FakeWindow window;
  ASSERT_TRUE(store.restore("main", window).ok());
  // The entry is then applied in full, including its zero size and position. Nothing replaces the
  // zeros with the window's current geometry.
  EXPECT_EQ(window.calls,
            (Calls{"decorations false", "position 0,0", "size 0x0", "fullscreen false"}));
}

TEST(WindowStateRestore, OtherLabelsAreLeftAlone) {
  const WindowState other = state(640, 480, 5, 5);
  WindowStateStore store({{"other", other}});
  FakeWindow window;
  ASSERT_TRUE(store.restore("main", window).ok());
  EXPECT_EQ(window.calls, Calls{});
  EXPECT_EQ(store.entry("other"), other);
  // An untouched FakeWindow is 1366x860 at 277,110, and that is recorded because main had no entry
  // of its own.
  EXPECT_EQ(store.entry("main"), state(1366, 860, 277, 110));
}

TEST(WindowStateRestore, MovesAndResizesCausedByTheRestoreAreNotFollowed) {
  // Position and previous position differ, so a move that was followed by mistake would show in
  // either.
  const WindowState saved = with_prev(state(800, 600, 100, 50), 90, 40);
  WindowStateStore store({{"main", saved}});
  FakeWindow window;
  int reports = 0;
  // Runs inside each setter of the fake window, so these reports reach the store while restore is
  // still under way. A store that followed them would overwrite the saved entry with half-restored
  // values before applying the rest.
  window.after_each_set = [&] {
    // The platform reports every change at once, with the window half restored.
    EXPECT_TRUE(store.restoring());
    store.window_moved("main", window);
    EXPECT_EQ(store.entry("main"), saved) << "after a move report during " << window.calls.back();
    store.window_resized("main", window);
    EXPECT_EQ(store.entry("main"), saved) << "after a resize report during " << window.calls.back();
    store.close_requested("main", window);
    EXPECT_EQ(store.entry("main"), saved) << "after a close report during " << window.calls.back();
    ++reports;
  };
  // Starting far from the saved geometry makes sure that each early report carries values
  // differing from the entry.
  window.position = {1, 2};
  window.size = {3, 4};

  ASSERT_TRUE(store.restore("main", window).ok());

  // Decorations, position, size and fullscreen make four. The count proves that the callback ran,
  // as the checks inside it would otherwise pass by never being reached.
  EXPECT_EQ(reports, 4);
  // The mark has to be cleared at the end, or later moves by the user would be ignored.
  EXPECT_FALSE(store.restoring());
  EXPECT_EQ(store.entry("main"), saved);
}

// ---- Scales and kinds of session -------------------------------------------------------------

// An entry of an earlier version: physical pixels, its position from whatever session wrote it.
WindowState physical(std::uint32_t width, std::uint32_t height, std::int32_t x, std::int32_t y) {
  WindowState s = state(width, height, x, y);
  // The two marks go together: an entry without logical pixels doesn't tell which kind of session
  // its position came from.
  s.logical = false;
  s.position_origin = PositionOrigin::unmarked;
  return s;
}

WindowState without_position(WindowState s) {
  // Coordinates are zeroed along with the mark, so the comparison also catches a store that keeps
  // stale numbers under an origin of none.
  s.x = s.y = s.prev_x = s.prev_y = 0;
  s.position_origin = PositionOrigin::none;
  return s;
}

// Leaves the fake window's position as it is, since a Wayland session still reports one and the
// store has to disregard it.
FakeWindow on_wayland(FakeWindow w = FakeWindow{}, int scale = 1) {
  w.x11 = false;
  w.scale_factor = scale;
  return w;
}

FakeWindow on_x11(int scale) {
  FakeWindow w;
  w.scale_factor = scale;
  return w;
}

struct SessionCase {
  std::string name;
  WindowState saved;
  FakeWindow window;
  Calls expected_calls;
  // Unlike in RestoreTest, the entry may change here, because an entry in physical pixels is
  // converted during the restore.
  WindowState entry_after;  // what the next save writes
};

class SessionTest : public ::testing::TestWithParam<SessionCase> {};

TEST_P(SessionTest, RestoresTheSameSizeOnScreenAndOnlyAPositionTheSessionTold) {
  const SessionCase& c = GetParam();
  WindowStateStore store({{"main", c.saved}});
  FakeWindow window = c.window;
  ASSERT_TRUE(store.restore("main", window).ok());
  EXPECT_EQ(window.calls, c.expected_calls);
  EXPECT_EQ(store.entry("main"), c.entry_after);
}

// Only entries in physical pixels are divided by the scale: 2048x1280 at 200,100 on scale 2
// becomes 1024x640 at 100,50, while a logical size is applied as it stands. Whole numbers are
// rounded down, so a width of 1 becomes 0, the entry equals the empty state, and the window's own
// size is recorded. An unmarked position is accepted on X11 and dropped on Wayland; one marked as
// X11's is left unapplied on Wayland but kept in the entry.
INSTANTIATE_TEST_SUITE_P(
    WindowState, SessionTest,
    ::testing::Values(
        SessionCase{"LogicalSizeIsTheSameAtScaleTwo", state(1024, 640, 100, 50), on_x11(2),
                    {"decorations true", "position 100,50", "size 1024x640", "fullscreen false"},
                    state(1024, 640, 100, 50)},
        SessionCase{"EarlierFileAtScaleOneAsWritten", physical(1366, 860, 100, 50), on_x11(1),
                    {"decorations true", "position 100,50", "size 1366x860", "fullscreen false"},
                    state(1366, 860, 100, 50)},
        SessionCase{"EarlierFileAtScaleTwoIsHalved", physical(2048, 1280, 200, 100), on_x11(2),
                    {"decorations true", "position 100,50", "size 1024x640", "fullscreen false"},
                    state(1024, 640, 100, 50)},
        SessionCase{"WaylandAppliesNoPosition", state(1024, 640, 100, 50), on_wayland(),
                    {"decorations true", "size 1024x640", "fullscreen false"},
                    state(1024, 640, 100, 50)},
        SessionCase{"EarlierFileOnWaylandKeepsNoPosition", physical(2048, 1280, 26, 23),
                    on_wayland(FakeWindow{}, 2),
                    {"decorations true", "size 1024x640", "fullscreen false"},
                    without_position(state(1024, 640, 13, 11))},
        SessionCase{"EarlierFileHalvedToNothingIsNoEntry", physical(1, 0, 0, 0),
                    on_wayland(FakeWindow{}, 2), {},
                    without_position(state(1366, 860, 0, 0))},
        SessionCase{"X11AppliesNoPositionAWaylandSessionRecorded",
                    without_position(state(1024, 640, 0, 0)), on_x11(1),
                    {"decorations true", "size 1024x640", "fullscreen false"},
                    without_position(state(1024, 640, 0, 0))}),
    [](const ::testing::TestParamInfo<SessionCase>& info) { return info.param.name; });

// A Wayland session neither records the position GTK makes up nor loses the one X11 told:
// the next X11 session puts the window back where it was there.
TEST(WindowStateSessions, WaylandKeepsTheX11Position) {
  WindowStateStore store({{"main", with_prev(state(800, 600, 300, 200), 40, 30)}});
  // The position 26,23 differs from both saved ones, so it would be noticed if it reached the
  // entry.
  FakeWindow window = on_wayland(window_at({800, 600}, {26, 23}));
  ASSERT_TRUE(store.restore("main", window).ok());
  window.size = {1024, 700};  // the user resized it
  store.window_moved("main", window);
  store.window_resized("main", window);
  store.close_requested("main", window);
  // Only the size has followed the window. Both the position and the previous one are still those
  // from X11.
  EXPECT_EQ(store.entry("main"), with_prev(state(1024, 700, 300, 200), 40, 30));
}

TEST(WindowStateSessions, AWaylandStartRecordsNoPosition) {
  WindowStateStore store;
  FakeWindow window = on_wayland(window_at({1366, 860}, {26, 23}));
  ASSERT_TRUE(store.restore("main", window).ok());
  // The size is worth keeping, but 26,23 isn't: the entry says that it has no position.
  EXPECT_EQ(store.entry("main"), without_position(state(1366, 860, 0, 0)));
}

// The first move on X11 after a Wayland session gives the window a place; it had none before.
TEST(WindowStateSessions, TheFirstX11MoveHasNoEarlierPlace) {
  // The zeros here are placeholders under an origin of none, not a place at the corner of the
  // screen.
  WindowStateStore store({{"main", without_position(state(800, 600, 0, 0))}});
  FakeWindow window = window_at({800, 600}, {300, 200});
  store.window_moved("main", window);
  // state() sets both positions to 300,200, so the zeros must not be passed on as the previous
  // place. A later maximized restore would otherwise move the window to 0,0.
  EXPECT_EQ(store.entry("main"), state(800, 600, 300, 200));
}

// ---- Following moves --------------------------------------------------------------------

struct FollowCase {
  std::string name;
  bool has_entry;
  bool minimized;
  bool maximized;
  WindowPosition new_position;
  WindowSize new_size;
  WindowState expected;  // ignored when there is no entry
};

// The previous place 70,20 differs from the current 100,50, so a shift from one to the other can
// be seen.
const WindowState kFollowed = with_prev(state(800, 600, 100, 50), 70, 20);

TEST(WindowStateFollow, Moves) {
  // A move puts the old position into the previous one: from 100,50 to 300,200 leaves 100,50 there
  // and drops 70,20. This holds while maximized too, which is how the place before maximizing is
  // remembered. A report at the same position must change nothing, or 70,20 would be lost to a
  // copy of 100,50.
  const std::vector<FollowCase> cases{
      {"Moved", true, false, false, {300, 200}, {}, with_prev(state(800, 600, 300, 200), 100, 50)},
      {"MovedWhileMaximized", true, false, true, {0, 0}, {}, with_prev(state(800, 600, 0, 0), 100, 50)},
      {"MovedToNegative", true, false, false, {-1280, -5}, {},
       with_prev(state(800, 600, -1280, -5), 100, 50)},
      {"MinimizedIsIgnored", true, true, false, {-32000, -32000}, {}, kFollowed},
      {"SamePositionIsNoMove", true, false, false, {100, 50}, {}, kFollowed},
      {"NoEntry", false, false, false, {300, 200}, {}, {}},
  };
  for (const FollowCase& c : cases) {
    SCOPED_TRACE(c.name);
    WindowStateMap initial;
    if (c.has_entry) initial.emplace("main", kFollowed);
    WindowStateStore store(initial);
    FakeWindow window = window_at({800, 600}, c.new_position);
    // The state is set before the report because the store asks the window for it at that moment.
    window.minimized = c.minimized;
    window.maximized = c.maximized;

    store.window_moved("main", window);

    if (c.has_entry) {
      EXPECT_EQ(store.entry("main"), c.expected);
    } else {
      // Following never creates an entry; in these tests only restore does.
      EXPECT_EQ(store.entry("main"), std::nullopt);
    }
  }
}

TEST(WindowStateFollow, Resizes) {
  // A maximized window's size is ignored although its moves are followed, so the entry keeps the
  // size to go back to. A minimized one counts for neither.
  const std::vector<FollowCase> cases{
      {"Resized", true, false, false, {}, {1024, 700}, with_prev(state(1024, 700, 100, 50), 70, 20)},
      {"ResizedWhileFullscreen", true, false, false, {}, {1920, 1080},
       with_prev(state(1920, 1080, 100, 50), 70, 20)},
      {"MinimizedIsIgnored", true, true, false, {}, {160, 28}, kFollowed},
      {"MaximizedIsIgnored", true, false, true, {}, {1920, 1053}, kFollowed},
      {"NoEntry", false, false, false, {}, {1024, 700}, {}},
  };
  for (const FollowCase& c : cases) {
    SCOPED_TRACE(c.name);
    WindowStateMap initial;
    if (c.has_entry) initial.emplace("main", kFollowed);
    WindowStateStore store(initial);
    // The window stays at the entry's own position, so only the size can make a difference.
    FakeWindow window = window_at(c.new_size, {100, 50});
    window.minimized = c.minimized;
    window.maximized = c.maximized;

    store.window_resized("main", window);

    if (c.has_entry) {
      EXPECT_EQ(store.entry("main"), c.expected);
    } else {
      EXPECT_EQ(store.entry("main"), std::nullopt);
    }
  }
}

// ---- The update rule, on a close request and at exit -------------------------------------

struct UpdateCase {
  std::string name;
  FakeWindow window;
  WindowState expected;
};

std::vector<UpdateCase> update_cases() {
  auto make = [](WindowSize size, WindowPosition position, bool max, bool min, bool decorated,
                 bool full) {
    FakeWindow w = window_at(size, position);
    w.maximized = max;
    w.minimized = min;
    w.decorated = decorated;
    w.fullscreen = full;
    return w;
  };
  // Takes no minimized flag, because an entry has no such member; minimizing shows only in the
  // geometry that is kept.
  auto expect = [](std::uint32_t width, std::uint32_t height, std::int32_t x, std::int32_t y,
                   bool max, bool decorated, bool full) {
    WindowState s = with_prev(state(width, height, x, y), 70, 20);  // prev is never touched
    s.maximized = max;
    s.decorated = decorated;
    s.fullscreen = full;
    return s;
  };
  // The maximized, decorated and fullscreen flags are taken from the window in each case. Size and
  // position are taken only if it is neither maximized nor minimized, and a zero in either
  // dimension keeps both: 0x700 leaves 800x600 but still takes the position 300,200. Unlike a
  // followed move, this update leaves the previous place at 70,20 even when the position changes.
  return {
      {"Normal", make({1024, 700}, {300, 200}, false, false, true, false),
       expect(1024, 700, 300, 200, false, true, false)},
      {"MaximizedKeepsSizeAndPosition", make({1920, 1053}, {0, 27}, true, false, true, false),
       expect(800, 600, 100, 50, true, true, false)},
      {"MinimizedKeepsSizeAndPosition", make({160, 28}, {-32000, -32000}, false, true, true, false),
       expect(800, 600, 100, 50, false, true, false)},
      {"MaximizedAndMinimized", make({160, 28}, {-32000, -32000}, true, true, true, false),
       expect(800, 600, 100, 50, true, true, false)},
      {"ZeroSizeKeepsSizeButTakesPosition", make({0, 0}, {300, 200}, false, false, true, false),
       expect(800, 600, 300, 200, false, true, false)},
      {"ZeroWidthKeepsSize", make({0, 700}, {300, 200}, false, false, true, false),
       expect(800, 600, 300, 200, false, true, false)},
      {"ZeroHeightKeepsSize", make({1024, 0}, {300, 200}, false, false, true, false),
       expect(800, 600, 300, 200, false, true, false)},
      {"Undecorated", make({1024, 700}, {300, 200}, false, false, false, false),
       expect(1024, 700, 300, 200, false, false, false)},
      {"Fullscreen", make({1920, 1080}, {0, 0}, false, false, true, true),
       expect(1920, 1080, 0, 0, false, true, true)},
  };
}

TEST(WindowStateUpdate, OnCloseRequest) {
  for (const UpdateCase& c : update_cases()) {
    SCOPED_TRACE(c.name);
    WindowStateStore store({{"main", kFollowed}});
    // No restore comes first: the store needs only an entry under the label, not a window it has
    // seen before.
    store.close_requested("main", c.window);
    EXPECT_EQ(store.entry("main"), c.expected);
  }
}

TEST(WindowStateUpdate, CloseRequestWithoutEntryRecordsNothing) {
  WindowStateStore store;
  FakeWindow window;
  store.close_requested("main", window);
  // The whole map is compared, so an entry under some other label would be noticed too.
  EXPECT_EQ(store.states(), WindowStateMap{});
}

TEST(WindowStateUpdate, KeepsVisibleAsStored) {
  // The entry starts as hidden while the rest of the update is taken from the window, so a visible
  // flag that was overwritten or reset would show.
  WindowStateStore store({{"main", hidden(kFollowed)}});
  FakeWindow window;
  store.close_requested("main", window);
  EXPECT_FALSE(store.entry("main")->visible);
}

// ---- Whole runs ---------------------------------------------------------------------------

TEST(WindowStateRun, MaximizedAtQuitComesBackMaximizedOverItsEarlierPlace) {
  WindowStateStore first;
  FakeWindow window = window_at({1366, 860}, {277, 110});
  ASSERT_TRUE(first.restore("main", window).ok());
  // The user moves the window, then maximizes it: the window manager moves and resizes it.
  window.position = {400, 150};
  // The entry now has 400,150 as its position and 277,110 as the previous one.
  first.window_moved("main", window);
  // Set before the reports below, since the store decides by the window's state at the time of
  // each report.
  window.maximized = true;
  window.position = {0, 0};
  window.size = {1920, 1080};
  // This move is followed despite the maximized state, and so 400,150 becomes the previous place.
  first.window_moved("main", window);
  // Ignored because the window is maximized, which leaves 1366x860 in the entry.
  first.window_resized("main", window);
  first.window_moved("main", window);  // a repeated report at the same place is no move
  // Takes over the maximized flag but neither size nor position, so what the earlier reports built
  // up is kept.
  first.close_requested("main", window);

  const WindowState saved = first.entry("main").value();
  // 0,0 is where the maximized window stood, and 400,150 is the place from before.
  EXPECT_EQ(saved, maximized(with_prev(state(1366, 860, 0, 0), 400, 150)));

  // A second store built from the saved entry alone plays the part of the next start.
  WindowStateStore second({{"main", saved}});
  FakeWindow next = window_at({1366, 860}, {277, 110});
  ASSERT_TRUE(second.restore("main", next).ok());
  // The window is put at the previous place before it is maximized, so its unmaximized geometry is
  // 1366x860 at 400,150 and not the screen corner.
  EXPECT_EQ(next.calls, (Calls{"decorations true", "position 400,150", "size 1366x860", "maximize",
                               "fullscreen false"}));
}

TEST(WindowStateRun, MinimizedAtQuitKeepsTheGeometryFromBefore) {
  WindowStateStore store({{"main", state(1200, 800, 200, 100)}});
  FakeWindow window = window_at({1200, 800}, {200, 100});
  ASSERT_TRUE(store.restore("main", window).ok());
  // From here on the window reports the far-off position and tiny size of a minimized window, and
  // all three reports have to leave the geometry alone.
  window.minimized = true;
  window.position = {-32000, -32000};
  window.size = {160, 28};
  store.window_moved("main", window);
  store.window_resized("main", window);
  store.close_requested("main", window);
  // The previous place is unchanged as well, since state() sets it to 200,100.
  EXPECT_EQ(store.entry("main"), state(1200, 800, 200, 100));
}

}  // namespace
}  // namespace brenvale::core
