/*
 * Exercises TrayIcon over a real D-Bus session: TestWatcher plays the desktop panel on a second
 * connection, and the tests read the item's properties and menu through it as a host would. The
 * tray registers with the watcher, whose record of the sender is the address for later calls.
 * Fixture callbacks collect menu choices, activation tokens and changes of host presence. Both
 * sides live in this process, so a test has to wait with spin_until for their callbacks to run
 * before it checks anything. Two tests at the end work without the fixture, on the tooltip's
 * reference counting and on a missing icon.
 */
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <map>
#include <string>
#include <vector>

#include "bus_test_support.h"
#include "platform/gtk/window/app_icon.h"
#include "platform/gtk/start/dbus_interfaces.h"
#include "platform/gtk/tray/icon.h"
#include "platform/gtk/tray/sni.h"

namespace brenvale::platform::gtk {
namespace {

using testing_support::call;
using testing_support::get_property;
using testing_support::GObjectPtr;
using testing_support::GVariantPtr;
using testing_support::print;
using testing_support::spin_until;

// The bus name and the interface below share their text but are used differently: one finds the
// watcher on the bus, the other names its methods and signals.
constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
constexpr const char* kWatcherInterface = "org.kde.StatusNotifierWatcher";
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kMenuInterface = "com.canonical.dbusmenu";

// A tray host's StatusNotifierWatcher, on a bus connection of its own like a real panel.
class TestWatcher {
 public:
  // The object is registered before the name is requested, so a tray that sees the name appear can
  // call it at once. The constructor returns only after the name is owned or the wait gives up.
  explicit TestWatcher(bool host_registered = true)
      : bus_(testing_support::new_peer_connection()), host_registered_(host_registered) {
    static const GDBusInterfaceVTable vtable = {on_method, on_get_property, nullptr, {}};
    registration_ = g_dbus_connection_register_object(bus_.get(), kWatcherPath,
                                                      status_notifier_watcher_interface(), &vtable,
                                                      this, nullptr, nullptr);
    owner_ = g_bus_own_name_on_connection(
        bus_.get(), kWatcherName, G_BUS_NAME_OWNER_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, gpointer data) {
          // Runs from the main loop once the bus grants the name, which is why the constructor has
          // to wait for it.
          static_cast<TestWatcher*>(data)->owned_ = true;
        },
        nullptr, this, nullptr);
    // A fatal assertion cannot be used in a constructor, so a failure here is recorded and the
    // test goes on.
    EXPECT_TRUE(spin_until([this] { return owned_; }));
  }
  ~TestWatcher() {
    // The name is given up first, then the object, then the connection. Destroying a watcher in
    // the middle of a test is how a panel going away is played.
    g_bus_unown_name(owner_);
    g_dbus_connection_unregister_object(bus_.get(), registration_);
    g_dbus_connection_close_sync(bus_.get(), nullptr, nullptr);
  }

  GDBusConnection* bus() const { return bus_.get(); }

  void set_host_registered(bool registered) {
    // The field changes before the signal goes out, so a tray that reads the property in answer to
    // the signal gets the new value.
    host_registered_ = registered;
    g_dbus_connection_emit_signal(
        bus_.get(), nullptr, kWatcherPath, kWatcherInterface,
        registered ? "StatusNotifierHostRegistered" : "StatusNotifierHostUnregistered", nullptr,
        nullptr);
  }

  // The services items registered with, and the bus name of the last one to register.
  std::vector<std::string> items;
  // The unique bus name of the caller's connection. Property reads and menu calls are sent to it,
  // so it is usable only after an item has registered.
  std::string item_sender;

 private:
  static void on_method(GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
                        const gchar* method, GVariant* parameters,
                        GDBusMethodInvocation* invocation, gpointer data) {
    auto& watcher = *static_cast<TestWatcher*>(data);
    if (g_strcmp0(method, "RegisterStatusNotifierItem") == 0) {
      const gchar* service = nullptr;
      // &s lends a pointer into the parameters, valid only during the call; the vector keeps a
      // copy.
      g_variant_get(parameters, "(&s)", &service);
      watcher.items.emplace_back(service);
      watcher.item_sender = sender;
    }
    // Each method gets an empty reply, so no caller is left waiting for its timeout.
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  static GVariant* on_get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                   const gchar* name, GError**, gpointer data) {
    auto& watcher = *static_cast<TestWatcher*>(data);
    const std::string_view n = name;
    if (n == "IsStatusNotifierHostRegistered") return g_variant_new_boolean(watcher.host_registered_);
    if (n == "ProtocolVersion") return g_variant_new_int32(0);
    // Reached for a property other than the two above; the answer is the list of registered items
    // as an array of strings.
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("as"));
    for (const auto& item : watcher.items) g_variant_builder_add(&builder, "s", item.c_str());
    return g_variant_builder_end(&builder);
  }

  GObjectPtr<GDBusConnection> bus_;
  bool host_registered_;
  bool owned_ = false;
  guint registration_ = 0;
  guint owner_ = 0;
};

// A file that cannot be loaded is recorded as a failure and gives an icon without pixels.
config::Icon load_icon() {
  GError* error = nullptr;
  const GObjectPtr<GdkPixbuf> pixbuf(
      gdk_pixbuf_new_from_file(BRENVALE_SOURCE_DIR "/icons/32x32.png", &error));
  config::Icon icon;
  if (!pixbuf) {
    ADD_FAILURE() << error->message;
    g_error_free(error);
    return icon;
  }
  icon.width = unsigned(gdk_pixbuf_get_width(pixbuf.get()));
  icon.height = unsigned(gdk_pixbuf_get_height(pixbuf.get()));
  // Rows in a pixbuf may be padded, so the distance between rows can be larger than width * 4.
  const int stride = gdk_pixbuf_get_rowstride(pixbuf.get());
  const guint8* pixels = gdk_pixbuf_read_pixels(pixbuf.get());
  for (unsigned y = 0; y < icon.height; ++y) {
    // Copies only the pixels of each row, for 32 px 128 bytes, so the result has no padding. Four
    // bytes a pixel means that the file must have an alpha channel.
    icon.rgba.insert(icon.rgba.end(), pixels + y * stride, pixels + y * stride + icon.width * 4);
  }
  return icon;
}

// Shared setup for the tray tests: the icon, the tray under test and records of what its callbacks
// reported. A test makes its own TestWatcher, or none, before start_tray.
class Tray : public testing::Test {
 protected:
  void SetUp() override {
    // Skipping here also skips the test body; TearDown still runs and finds an empty tray_.
    if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display for the X11 tray icon";
    icon_ = load_icon();
  }
  void TearDown() override {
    // The tray's callbacks point to this fixture, so the tray is destroyed here, while the vectors
    // they write to still exist.
    tray_.reset();
    testing_support::settle();
  }

  void start_tray(bool autostart_checked = false, std::vector<config::Icon> pixmaps = {},
                  std::string icon_name = {}) {
    auto created = TrayIcon::create(
        {icon_, "Brenvale", autostart_checked,
         [this](std::string_view id, const std::string& token) {
           // Every choice adds one id and one token, so equal positions in the two vectors belong
           // to the same click.
           chosen_.emplace_back(id);
           tokens_.push_back(token);
         },
         [this](bool host) { host_changes_.push_back(host); }, std::move(pixmaps),
         std::move(icon_name)});
    // A failure leaves only this helper, not the calling test, and tray_ stays empty.
    ASSERT_TRUE(created.ok()) << created.error().message;
    tray_ = std::move(created).value();
  }

  // The item as the watcher's host sees it.
  GVariantPtr item_property(TestWatcher& watcher, const char* name) {
    // Asks over the watcher's connection rather than the tray object, so the answer has passed
    // through the bus as it would for a panel.
    return get_property(watcher.bus(), watcher.item_sender.c_str(), "/StatusNotifierItem",
                        kItemInterface, name);
  }

  GVariantPtr menu_layout(TestWatcher& watcher) {
    // The menu's object path is taken from the item itself, the way a host finds it.
    const GVariantPtr menu_path = item_property(watcher, "Menu");
    GVariantPtr layout;
    spin_until([&] {
      auto result = call(watcher.bus(), watcher.item_sender.c_str(),
                         g_variant_get_string(menu_path.get(), nullptr), kMenuInterface,
                         "GetLayout", g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)),
                         "(u(ia{sv}av))");
      layout = std::move(result.reply);
      // A failed call has no reply, so it is repeated until the menu answers or the wait gives up;
      // then the result is empty.
      return bool(layout);
    });
    return layout;
  }

  // The menu's entries as "id-in-menu label|type|toggle-type|toggle-state" by dbusmenu id.
  struct Entry {
    int id;
    std::string label, type, toggle_type;
    // The protocol uses 0 for off, 1 for on and other values for neither, so -2 left in place
    // marks an entry that sent no state.
    int toggle_state = -2;
  };
  // Reads the layout afresh on each call, so it can be polled for changes. No layout gives an
  // empty list.
  std::vector<Entry> menu_entries(TestWatcher& watcher) {
    std::vector<Entry> entries;
    const GVariantPtr layout = menu_layout(watcher);
    if (!layout) return entries;
    guint32 revision = 0;
    GVariant* root = nullptr;
    // The @ hands out a reference of our own, which root_owned then releases.
    g_variant_get(layout.get(), "(u@(ia{sv}av))", &revision, &root);
    const GVariantPtr root_owned(root);
    // A node is its id, its properties and its children, so index 2 is the list of entries.
    const GVariantPtr children(g_variant_get_child_value(root, 2));
    for (gsize i = 0; i < g_variant_n_children(children.get()); ++i) {
      const GVariantPtr boxed(g_variant_get_child_value(children.get(), i));
      // Each child is wrapped in a variant and has to be unwrapped before its fields can be read.
      const GVariantPtr child(g_variant_get_variant(boxed.get()));
      Entry entry;
      GVariant* properties = nullptr;
      g_variant_get(child.get(), "(i@a{sv}av)", &entry.id, &properties, nullptr);
      // The texts looked up below point into this dictionary, so it must live until they are
      // copied into the entry.
      const GVariantPtr props(properties);
      const char* text = nullptr;
      // A lookup that finds nothing changes nothing: a separator without a label keeps the empty
      // string.
      if (g_variant_lookup(props.get(), "label", "&s", &text)) entry.label = text;
      if (g_variant_lookup(props.get(), "type", "&s", &text)) entry.type = text;
      if (g_variant_lookup(props.get(), "toggle-type", "&s", &text)) entry.toggle_type = text;
      g_variant_lookup(props.get(), "toggle-state", "i", &entry.toggle_state);
      entries.push_back(entry);
    }
    return entries;
  }

  config::Icon icon_;
  std::unique_ptr<TrayIcon> tray_;
  std::vector<std::string> chosen_;
  std::vector<std::string> tokens_;
  // Holds changes only, in order; it stays empty while presence keeps its initial value of false.
  std::vector<bool> host_changes_;
};

TEST_F(Tray, RegistersWithTheWatcher) {
  TestWatcher watcher;
  start_tray();
  ASSERT_TRUE(spin_until([&] { return !watcher.items.empty(); }));
  EXPECT_EQ(watcher.items, std::vector<std::string>{tray_->item_bus_name()});
  // Searching backwards from position 0 can match only at the start, so this is a prefix check.
  EXPECT_EQ(watcher.items[0].rfind("org.kde.StatusNotifierItem-", 0), 0u);
  ASSERT_TRUE(spin_until([&] { return tray_->has_host(); }));
  EXPECT_FALSE(tray_->uses_fallback());
  // A single entry means that the host was announced once, not again for each step of the
  // registration.
  EXPECT_EQ(host_changes_, std::vector<bool>{true});
}

struct PropertyCase {
  const char* name;
  std::string value;  // as g_variant_print shows it
};

// Tray is already a testing::Test, so the parameter comes in through the interface alone.
class ItemProperties : public Tray, public testing::WithParamInterface<PropertyCase> {};

TEST_P(ItemProperties, AreWhatHostsRead) {
  TestWatcher watcher;
  start_tray();
  ASSERT_TRUE(spin_until([&] { return !watcher.items.empty(); }));
  // The printed form checks the type along with the value: a menu path sent as a plain string
  // would print without the word objectpath.
  EXPECT_EQ(print(item_property(watcher, GetParam().name).get()), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(
    Values, ItemProperties,
    testing::Values(PropertyCase{"Id", "'brenvale-tray'"},
                    PropertyCase{"Title", "'Brenvale'"},
                    PropertyCase{"Category", "'ApplicationStatus'"},
                    PropertyCase{"Status", "'Active'"},
                    PropertyCase{"ItemIsMenu", "true"},
                    PropertyCase{"Menu", "objectpath '/MenuBar'"}),
    [](const auto& info) { return std::string(info.param.name); });

// The pixel at (x, y) as the pixmap holds it: A, R, G, B.
std::vector<guint8> pixmap_pixel(GVariant* image, int x, int y) {
  gint32 width = 0, height = 0;
  GVariant* bytes = nullptr;
  g_variant_get(image, "(ii@ay)", &width, &height, &bytes);
  const GVariantPtr owned(bytes);
  gsize size = 0;
  const auto* data = static_cast<const guint8*>(g_variant_get_fixed_array(bytes, &size, 1));
  // Rows follow each other without padding: in a 32 px image, (5, 20) is pixel 20 * 32 + 5 = 645
  // and starts at byte 2580.
  const gsize at = gsize(y * width + x) * 4;
  // A position outside the data gives an empty vector, which differs from any real pixel, so a
  // short image fails the comparison.
  if (at + 4 > size) return {};
  return {data + at, data + at + 4};
}

std::vector<guint8> icon_pixel_argb(const config::Icon& icon, int x, int y) {
  // The icon stores R, G, B, A and the item sends A, R, G, B, so alpha moves to the front. Nothing
  // checks the range here; x and y must lie inside the icon.
  const auto* p = &icon.rgba[std::size_t(y * int(icon.width) + x) * 4];
  return {p[3], p[0], p[1], p[2]};
}

TEST_F(Tray, IconAndToolTipCarryThe32By32Image) {
  TestWatcher watcher;
  start_tray();
  ASSERT_TRUE(spin_until([&] { return !watcher.items.empty(); }));

  const GVariantPtr pixmaps = item_property(watcher, "IconPixmap");
  // Without extra pixmaps the item offers the one icon it was created with.
  ASSERT_EQ(g_variant_n_children(pixmaps.get()), 1u);
  const GVariantPtr image(g_variant_get_child_value(pixmaps.get(), 0));
  gint32 width = 0, height = 0;
  g_variant_get(image.get(), "(iiay)", &width, &height, nullptr);
  EXPECT_EQ(width, 32);
  EXPECT_EQ(height, 32);
  const GVariantPtr bytes(g_variant_get_child_value(image.get(), 2));
  EXPECT_EQ(g_variant_n_children(bytes.get()), 32u * 32u * 4u);
  // The first three points lie on the diagonal and would look the same with x and y swapped; (5,
  // 20) would not.
  for (auto [x, y] : {std::pair{0, 0}, std::pair{16, 16}, std::pair{31, 31}, std::pair{5, 20}}) {
    EXPECT_EQ(pixmap_pixel(image.get(), x, y), icon_pixel_argb(icon_, x, y)) << x << "," << y;
  }

  const GVariantPtr tooltip = item_property(watcher, "ToolTip");
  const char* icon_name = nullptr;
  const char* title = nullptr;
  const char* text = nullptr;
  GVariant* tooltip_pixmaps = nullptr;
  // The fields are icon name, pixmaps, title and text. The strings are borrowed from the tooltip,
  // while the pixmaps come with a reference that has to be released.
  g_variant_get(tooltip.get(), "(&s@a(iiay)&s&s)", &icon_name, &tooltip_pixmaps, &title, &text);
  const GVariantPtr owned(tooltip_pixmaps);
  EXPECT_STREQ(title, "Brenvale");
  EXPECT_STREQ(text, "");
  EXPECT_TRUE(g_variant_equal(tooltip_pixmaps, pixmaps.get()));
}

// Panels draw the icon at 16 to 64 px (22 and 24 in many, twice that at scale 2): the item
// offers each size, and its name once the program is installed.
TEST_F(Tray, OffersEveryIconSizeAndTheInstalledName) {
  TestWatcher watcher;
  const std::vector<config::Icon> sizes = app_icon_sizes(icon_);
  // The sizes are given in addition to icon_, and the list checked below holds just these six, so
  // 32 px must not appear twice.
  start_tray(false, sizes, "com.brenvale.desktop");
  ASSERT_TRUE(spin_until([&] { return !watcher.items.empty(); }));

  const GVariantPtr pixmaps = item_property(watcher, "IconPixmap");
  std::vector<int> widths;
  for (gsize i = 0; i < g_variant_n_children(pixmaps.get()); ++i) {
    const GVariantPtr image(g_variant_get_child_value(pixmaps.get(), i));
    gint32 width = 0, height = 0;
    g_variant_get(image.get(), "(iiay)", &width, &height, nullptr);
    const GVariantPtr bytes(g_variant_get_child_value(image.get(), 2));
    EXPECT_EQ(width, height);
    // Checks that no image is cut short: 22 px needs 22 * 22 * 4 = 1936 bytes, 64 px needs 16384.
    EXPECT_EQ(g_variant_n_children(bytes.get()), gsize(width) * height * 4) << width;
    // Drawn, not blank: the middle of the picture is not transparent.
    EXPECT_NE(pixmap_pixel(image.get(), width / 2, height / 2)[0], 0) << width;
    widths.push_back(width);
  }
  // The order matters as well, because the 32 px image is picked by index 3 below.
  EXPECT_EQ(widths, (std::vector<int>{16, 22, 24, 32, 48, 64}));
  // The 32 px one is the built-in icon itself, pixel for pixel.
  const GVariantPtr image32(g_variant_get_child_value(pixmaps.get(), 3));
  for (auto [x, y] : {std::pair{0, 0}, std::pair{16, 16}, std::pair{5, 20}}) {
    EXPECT_EQ(pixmap_pixel(image32.get(), x, y), icon_pixel_argb(icon_, x, y));
  }
  // The quotes come from printing the variant; the name itself has none.
  EXPECT_EQ(print(item_property(watcher, "IconName").get()), "'com.brenvale.desktop'");
}

TEST_F(Tray, NewTooltipIsAnnounced) {
  TestWatcher watcher;
  start_tray();
  ASSERT_TRUE(spin_until([&] { return !watcher.items.empty(); }));
  int announced = 0;
  // The callback gets the address of the local counter, so the subscription has to end before the
  // test returns.
  const guint subscription = g_dbus_connection_signal_subscribe(
      watcher.bus(), watcher.item_sender.c_str(), kItemInterface, "NewToolTip", nullptr, nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
         gpointer data) { ++*static_cast<int*>(data); },
      &announced, nullptr);
  item_property(watcher, "Id");  // the match rule is in place after a round trip

  const std::string text = "Brenvale \u2014 2 new notifications";
  tray_->set_unread_count(2);
  EXPECT_TRUE(spin_until([&] { return announced == 1; }));
  const GVariantPtr tooltip = item_property(watcher, "ToolTip");
  const char* title = nullptr;
  // Null pointers skip the fields that are not wanted, and no reference to the pixmaps is handed
  // out.
  g_variant_get(tooltip.get(), "(&s@a(iiay)&s&s)", nullptr, nullptr, &title, nullptr);
  // The unread count goes into the title field of the tooltip.
  EXPECT_EQ(std::string(title), text);
  g_dbus_connection_signal_unsubscribe(watcher.bus(), subscription);
}

TEST_F(Tray, MenuHasTheSixEntries) {
  TestWatcher watcher;
  start_tray(/*autostart_checked=*/true);
  ASSERT_TRUE(spin_until([&] { return !watcher.items.empty(); }));
  const auto entries = menu_entries(watcher);
  // Fatal, because the lines below index the entries directly.
  ASSERT_EQ(entries.size(), 6u);
  const std::vector<std::string> labels = {entries[0].label, entries[1].label, entries[2].label,
                                           entries[3].label, entries[4].label, entries[5].label};
  EXPECT_EQ(labels, (std::vector<std::string>{"Open Brenvale", "Refresh all", "", "Open at Login",
                                              "", "Quit Brenvale"}));
  const std::vector<std::string> types = {entries[0].type, entries[1].type, entries[2].type,
                                          entries[3].type, entries[4].type, entries[5].type};
  // Ordinary entries send no type and so read as empty; only separators name theirs.
  EXPECT_EQ(types, (std::vector<std::string>{"", "", "separator", "", "separator", ""}));
  EXPECT_EQ(entries[3].toggle_type, "checkmark");
  EXPECT_EQ(entries[3].toggle_state, 1);

  tray_->set_autostart_checked(false);
  // Polls the whole menu again, since the change reaches it through the bus. at() throws on a
  // short menu instead of reading past its end.
  EXPECT_TRUE(spin_until([&] { return menu_entries(watcher).at(3).toggle_state == 0; }));
}

// The pair is the entry's position in the menu and the id the handler must receive for it.
class MenuClicks : public Tray, public testing::WithParamInterface<std::pair<int, std::string>> {};

TEST_P(MenuClicks, ReachTheMenuHandlerWithTheEntrysId) {
  TestWatcher watcher;
  start_tray();
  ASSERT_TRUE(spin_until([&] { return !watcher.items.empty(); }));
  const auto entries = menu_entries(watcher);
  ASSERT_EQ(entries.size(), 6u);
  const auto [position, id] = GetParam();
  // The numeric id is taken from the layout just read, as a host does, and not assumed from the
  // position.
  const auto result = call(watcher.bus(), watcher.item_sender.c_str(), "/MenuBar", kMenuInterface,
                           "Event",
                           g_variant_new("(isvu)", entries[std::size_t(position)].id, "clicked",
                                         g_variant_new_int32(0), 0u));
  ASSERT_TRUE(result.reply) << result.error;
  // The reply shows only that the event was taken; the handler may run later.
  EXPECT_TRUE(spin_until([&] { return !chosen_.empty(); }));
  EXPECT_EQ(chosen_, std::vector<std::string>{id});
}

// Positions 2 and 4 are separators and cannot be chosen, so they have no case.
INSTANTIATE_TEST_SUITE_P(Entries, MenuClicks,
                         testing::Values(std::pair{0, std::string("open")},
                                         std::pair{1, std::string("refresh")},
                                         std::pair{3, std::string("autostart")},
                                         std::pair{5, std::string("quit")}),
                         [](const auto& info) { return info.param.second; });

// A host lends the focus of the click (ProvideXdgActivationToken) before it sends the menu
// event; without a token, the event's own time stands in, and without either (Plasma on X11
// lends "" and sends 0) the click is still one just now. A token serves one click only.
TEST_F(Tray, MenuClicksCarryTheFocusTheHostLent) {
  TestWatcher watcher;
  start_tray();
  ASSERT_TRUE(spin_until([&] { return !watcher.items.empty(); }));
  const auto entries = menu_entries(watcher);
  ASSERT_EQ(entries.size(), 6u);
  // Always clicks the first entry; only the timestamp differs between the calls.
  const auto click = [&](guint32 timestamp) {
    const auto result = call(watcher.bus(), watcher.item_sender.c_str(), "/MenuBar",
                             kMenuInterface, "Event",
                             g_variant_new("(isvu)", entries[0].id, "clicked",
                                           g_variant_new_int32(0), timestamp));
    ASSERT_TRUE(result.reply) << result.error;
  };
  const auto provided = call(watcher.bus(), watcher.item_sender.c_str(), "/StatusNotifierItem",
                             kItemInterface, "ProvideXdgActivationToken",
                             g_variant_new("(s)", "token-of-the-click"));
  ASSERT_TRUE(provided.reply) << provided.error;
  // The token wins over the time 1234 and is used up, so the next click falls back to its own
  // 5678. The third has neither and gives 0.
  click(1234);
  click(5678);
  click(0);
  const auto lent_nothing = call(watcher.bus(), watcher.item_sender.c_str(), "/StatusNotifierItem",
                                 kItemInterface, "ProvideXdgActivationToken",
                                 g_variant_new("(s)", ""));
  ASSERT_TRUE(lent_nothing.reply) << lent_nothing.error;
  // An empty token counts as none, so this click gives the same result as the one before it.
  click(0);
  ASSERT_TRUE(spin_until([&] { return tokens_.size() == 4; }));
  EXPECT_EQ(tokens_, (std::vector<std::string>{"token-of-the-click", "_TIME5678", "_TIME0",
                                               "_TIME0"}));
}

// The item is a menu: a host that calls Activate on a left click all the same (Plasma) is
// told there is no such method, its cue to open the menu. Nothing else happens.
TEST_F(Tray, ActivateIsNotAMethodOfTheItem) {
  TestWatcher watcher;
  start_tray();
  ASSERT_TRUE(spin_until([&] { return !watcher.items.empty(); }));
  const auto activated = call(watcher.bus(), watcher.item_sender.c_str(), "/StatusNotifierItem",
                              kItemInterface, "Activate", g_variant_new("(ii)", 10, 10));
  // An error is the wanted answer here: an empty success would tell the host that the click had
  // been handled.
  EXPECT_FALSE(activated.reply);
  EXPECT_NE(activated.error.find("UnknownMethod"), std::string::npos) << activated.error;
  // This method does exist and is answered without error, but it must choose nothing either.
  const auto secondary = call(watcher.bus(), watcher.item_sender.c_str(), "/StatusNotifierItem",
                              kItemInterface, "SecondaryActivate", g_variant_new("(ii)", 10, 10));
  EXPECT_TRUE(secondary.reply) << secondary.error;
  // Gives a handler that was wrongly triggered the time to show up before the list is checked.
  testing_support::settle();
  EXPECT_TRUE(chosen_.empty());
}

TEST_F(Tray, RegistersAgainWhenTheWatcherRestarts) {
  // Held by pointer so that the watcher can be destroyed and replaced while the tray lives on.
  auto watcher = std::make_unique<TestWatcher>();
  start_tray();
  ASSERT_TRUE(spin_until([&] { return !watcher->items.empty() && tray_->has_host(); }));

  watcher.reset();
  EXPECT_TRUE(spin_until([&] { return !tray_->has_host(); }));
  EXPECT_TRUE(tray_->uses_fallback()) << "the X11 icon stands in while no watcher runs";

  watcher = std::make_unique<TestWatcher>();
  ASSERT_TRUE(spin_until([&] { return !watcher->items.empty(); }));
  // The new watcher starts with an empty list, so this entry comes from a second registration,
  // under the same bus name as before.
  EXPECT_EQ(watcher->items, std::vector<std::string>{tray_->item_bus_name()});
  EXPECT_TRUE(spin_until([&] { return tray_->has_host(); }));
  EXPECT_FALSE(tray_->uses_fallback());
  // One report for each change, with none repeated during the switch to the X11 icon and back.
  EXPECT_EQ(host_changes_, (std::vector<bool>{true, false, true}));
  EXPECT_EQ(print(item_property(*watcher, "Id").get()), "'brenvale-tray'");
}

TEST_F(Tray, WithoutAWatcherTheX11IconStandsIn) {
  start_tray();
  ASSERT_TRUE(spin_until([&] { return tray_->uses_fallback(); }));
  // Xvfb runs no system tray, so nothing takes the icon in.
  EXPECT_FALSE(tray_->has_host());
  // Presence was false from the start, so there was no change to report.
  EXPECT_TRUE(host_changes_.empty());
}

TEST_F(Tray, HostPresenceFollowsTheWatchersHost) {
  TestWatcher watcher(/*host_registered=*/false);
  start_tray();
  ASSERT_TRUE(spin_until([&] { return !watcher.items.empty(); }));
  // The item registers even without a host, so some time is given for presence to turn true by
  // mistake.
  testing_support::settle();
  EXPECT_FALSE(tray_->has_host()) << "a watcher without a host shows nothing";

  watcher.set_host_registered(true);
  EXPECT_TRUE(spin_until([&] { return tray_->has_host(); }));
  watcher.set_host_registered(false);
  EXPECT_TRUE(spin_until([&] { return !tray_->has_host(); }));
  // Both changes come from the watcher's signals alone; the watcher itself stays on the bus
  // throughout.
  EXPECT_EQ(host_changes_, (std::vector<bool>{true, false}));
}

TEST(TrayToolTip, ReadsLeaveTheIconPixmapsReferenceAsItWas) {
  // Pixmaps over bytes that tell when the last reference to them goes.
  const GVariantPtr source(g_variant_ref_sink(
      g_variant_new_parsed("[(1, 1, [byte 0xff, 0x10, 0x20, 0x30])]")));
  // Serialized variants need their alignment; with it GLib can use these bytes in place, so their
  // release follows the life of the variant.
  alignas(8) static guint8 storage[64];
  const gsize size = g_variant_get_size(source.get());
  ASSERT_LE(size, sizeof storage);
  g_variant_store(source.get(), storage);
  bool released = false;
  // The free function runs when the last reference to the bytes goes, which makes that moment
  // visible through the flag.
  GBytes* bytes = g_bytes_new_with_free_func(
      storage, size, [](gpointer flag) { *static_cast<bool*>(flag) = true; }, &released);
  GVariant* pixmaps =
      g_variant_ref_sink(g_variant_new_from_bytes(G_VARIANT_TYPE("a(iiay)"), bytes, TRUE));
  // From here on only the variant holds the bytes, so they are released when it is.
  g_bytes_unref(bytes);

  for (int read = 0; read < 3; ++read) {
    // Takes over the floating result and drops it at once, leaving only what the read itself may
    // have kept. Three rounds cover later reads as well as the first.
    g_variant_unref(g_variant_ref_sink(tooltip_property(pixmaps, "Brenvale")));
  }
  // This must be the last reference; one kept by a read would hold the bytes and leave the flag
  // false.
  g_variant_unref(pixmaps);
  EXPECT_TRUE(released) << "a tooltip read kept a reference to the icon pixmaps";
}

TEST(TrayIconCreate, RefusesAMissingIcon) {
  // An icon without pixels is also what load_icon returns when its file cannot be read. Creation
  // must report it as an error instead of showing an empty tray icon.
  const auto created = TrayIcon::create({config::Icon{}, "Brenvale", false, {}, {}, {}, {}});
  ASSERT_FALSE(created.ok());
  EXPECT_EQ(created.error().message, "bundle icon missing");
}

}  // namespace
}  // namespace brenvale::platform::gtk
