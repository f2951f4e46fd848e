/*
 * Plays the dock's side of the launcher badge on a real bus and compares what LauncherEntry sends.
 * Each Dock has its own connection and records the text of the Update signals it hears, in order,
 * so a test sets a value, spins the main context until the list has grown, and compares by
 * position. Other tests ask with Query, or take the dock's bus name, to see the count sent again.
 * The signal callbacks run on the main context of the test's thread, so the lists need no lock.
 */
#include "platform/gtk/notifications/launcher_entry.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "bus_test_support.h"

namespace brenvale::platform::gtk {
namespace {

using testing_support::call;
using testing_support::GVariantPtr;
using testing_support::print;
using testing_support::spin_until;

constexpr const char* kInterface = "com.canonical.Unity.LauncherEntry";

// A dock, as far as the badge goes: it listens to every Update on the bus.
class Dock {
 public:
  Dock() : bus_(testing_support::new_peer_connection()) {
    // A null sender and path match any; the callback notes both, so that a later dock can call the
    // entry back at that address.
    subscription_ = g_dbus_connection_signal_subscribe(
        bus_.get(), nullptr, kInterface, "Update", nullptr, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const gchar* sender, const gchar* path, const gchar*, const gchar*,
           GVariant* parameters, gpointer data) {
          auto& dock = *static_cast<Dock*>(data);
          dock.updates.push_back(print(parameters));
          dock.sender = sender;
          dock.path = path;
        },
        this, nullptr);
    // The match rule is in place once a round trip to the bus has been made.
    call(bus_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
         "GetId", nullptr);
  }
  // The callback holds a raw pointer to this object.
  ~Dock() { g_dbus_connection_signal_unsubscribe(bus_.get(), subscription_); }

  GDBusConnection* bus() const { return bus_.get(); }
  std::vector<std::string> updates;
  std::string sender;
  std::string path;

 private:
  testing_support::GObjectPtr<GDBusConnection> bus_;
  guint subscription_ = 0;
};

// The text that printing a (sa{sv}) gives, types included: update("0", false) ends in 'count':
// <int64 0>, 'count-visible': <false>})
std::string update(const std::string& count, bool visible) {
  return "('application://com.brenvale.desktop.desktop', {'count': <int64 " + count +
         ">, 'count-visible': <" + (visible ? "true" : "false") + ">})";
}

struct CountCase {
  std::uint32_t count;
  std::string update;
};

TEST(LauncherEntry, AnnouncesEachCountWithAllItsDigits) {
  Dock dock;
  LauncherEntry entry("com.brenvale.desktop");
  // 4294967295 is the largest count and would come out as -1 if squeezed into 32 signed bits. Zero
  // hides the badge, and the 5 after it must show it again.
  const std::vector<CountCase> cases = {
      {1, update("1", true)},     {2, update("2", true)},
      {100, update("100", true)}, {4294967295u, update("4294967295", true)},
      {0, update("0", false)},    {5, update("5", true)},
      {0, update("0", false)},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    entry.set_count(cases[i].count);
    // Case 0 waits for one update, case 1 for two, so each count is matched with its own signal.
    ASSERT_TRUE(spin_until([&] { return dock.updates.size() > i; })) << "count " << cases[i].count;
    EXPECT_EQ(dock.updates[i], cases[i].update) << "count " << cases[i].count;
  }
}

TEST(LauncherEntry, DockStartedLaterAsksForTheCount) {
  LauncherEntry entry("com.brenvale.desktop");
  Dock running;
  entry.set_count(3);
  ASSERT_TRUE(spin_until([&] { return !running.updates.empty(); }));

  // Subscribed after the signal went out, so Query is its one way to the count.
  Dock later;
  const auto reply = call(later.bus(), running.sender.c_str(), running.path.c_str(), kInterface,
                          "Query", nullptr, "(sa{sv})");
  ASSERT_TRUE(reply.reply) << reply.error;
  EXPECT_EQ(print(reply.reply.get()), update("3", true));
}

TEST(LauncherEntry, ShowsDownloadProgressBesideTheCount) {
  Dock dock;
  LauncherEntry entry("com.brenvale.desktop");
  entry.set_count(2);
  // Each step is awaited before the next, which fixes the positions compared below.
  ASSERT_TRUE(spin_until([&] { return dock.updates.size() >= 1; }));
  entry.set_progress(0.25);
  ASSERT_TRUE(spin_until([&] { return dock.updates.size() >= 2; }));
  entry.set_progress(std::nullopt);
  ASSERT_TRUE(spin_until([&] { return dock.updates.size() >= 3; }));
  const std::string head = "('application://com.brenvale.desktop.desktop', {'count': <int64 2>, "
                           "'count-visible': <true>, ";
  EXPECT_EQ(dock.updates[1], head + "'progress': <0.25>, 'progress-visible': <true>})");
  // Without progress the key is still sent, as 0.0 and marked not visible.
  EXPECT_EQ(dock.updates[2], head + "'progress': <0.0>, 'progress-visible': <false>})");
}

// A dock owns com.canonical.Unity while it runs; one that restarts, or starts after the count
// was set, gets the count again as soon as it takes the name.
TEST(LauncherEntry, AnnouncesTheCountAgainWheneverTheDockNameGainsAnOwner) {
  Dock dock;
  LauncherEntry entry("com.brenvale.desktop");
  entry.set_count(7);
  ASSERT_TRUE(spin_until([&] { return dock.updates.size() == 1; }));

  for (int start = 1; start <= 2; ++start) {
    const auto connection = testing_support::new_peer_connection();
    const auto owned = call(connection.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                            "org.freedesktop.DBus", "RequestName",
                            g_variant_new("(su)", "com.canonical.Unity", 0u), "(u)");
    ASSERT_TRUE(owned.reply) << owned.error;
    // The first start brings the list to two entries and the second to three.
    ASSERT_TRUE(spin_until([&] { return dock.updates.size() == std::size_t(1 + start); }))
        << "dock start " << start;
    EXPECT_EQ(dock.updates.back(), update("7", true));
    // The dock ends: its connection closes and the name is free again.
    g_dbus_connection_close_sync(connection.get(), nullptr, nullptr);
    // Lets the loss of the owner be handled before the name is taken again.
    testing_support::settle();
  }
}

TEST(LauncherEntry, NoUpdateBeforeTheFirstCount) {
  Dock dock;
  const auto unity = testing_support::new_peer_connection();
  call(unity.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
       "RequestName", g_variant_new("(su)", "com.canonical.Unity", 0u), "(u)");
  {
    LauncherEntry entry("com.brenvale.desktop");
    // Silence cannot be awaited, so the loop is given time in which a wrong signal would arrive.
    testing_support::settle();
  }
  EXPECT_TRUE(dock.updates.empty()) << "a dock there from the start gets no count before one is set";
}

}  // namespace
}  // namespace brenvale::platform::gtk
