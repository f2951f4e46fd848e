// The context menu of a one-window shell, planned from what the engine proposes.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/page/context_menu_rules.h"

namespace brenvale::core {
namespace {

using enum MenuAction;

// The engine's menus, as WebKitGTK proposes them.
const std::vector<MenuAction> kOnLink = {open_link, open_link_in_new_window, download_link,
                                         copy_link};
const std::vector<MenuAction> kOnLinkedImage = {open_link,    open_link_in_new_window,
                                                download_link, copy_link,
                                                separator,     open_image_in_new_window,
                                                download_image, copy_image,
                                                copy_image_address};
const std::vector<MenuAction> kOnPage = {go_back, go_forward, stop, reload};
const std::vector<MenuAction> kOnMisspeltWord = {
    spelling_guess, spelling_guess, separator, ignore_spelling, learn_spelling, separator,
    cut, copy, paste, delete_selection, separator, select_all, separator, input_methods,
    unicode};


struct MenuCase {
  const char* name;
  std::vector<MenuAction> engine;
  std::optional<std::string> link;
  bool developer_tools;
  std::vector<PlannedEntry> expected;
};

class ContextMenuPlan : public ::testing::TestWithParam<MenuCase> {};

TEST_P(ContextMenuPlan, KeepsWhatActsOnThePage) {
  const MenuCase& c = GetParam();
  EXPECT_EQ(plan_context_menu(c.engine, MenuContext{c.link, c.developer_tools}), c.expected);
}

const PlannedEntry kOpenInBrowser{open_link_externally, std::nullopt, "Open Link in Browser"};
const PlannedEntry kOwnSeparator{separator, std::nullopt, ""};

INSTANTIATE_TEST_SUITE_P(
    Menus, ContextMenuPlan,
    ::testing::Values(
        MenuCase{"WebLink", kOnLink, "https://example.org/a", false,
                 {kOpenInBrowser, {copy_link, 3, "Copy Link"}}},
        MenuCase{"MailLink", kOnLink, "mailto:ada@example.org", false,
                 {{open_link_externally, std::nullopt, "Open Link in Default App"},
                  {copy_link, 3, "Copy Link"}}},
        // Addresses that never leave the program get no way out, only their copy.
        MenuCase{"ScriptLink", kOnLink, "javascript:alert(1)", false, {{copy_link, 3, "Copy Link"}}},
        MenuCase{"FileLink", kOnLink, "file:///etc/passwd", false, {{copy_link, 3, "Copy Link"}}},
        MenuCase{"LinkedImage", kOnLinkedImage, "https://example.org/a", false,
                 {kOpenInBrowser, {copy_link, 3, "Copy Link"}, {separator, 4, ""},
                  {copy_image, 7, "Copy Image"}, {copy_image_address, 8, ""}}},
        MenuCase{"MisspeltWordKeepsEveryEditingEntry", kOnMisspeltWord, std::nullopt, false,
                 [] {
                   std::vector<PlannedEntry> all;
                   for (std::size_t i = 0; i < kOnMisspeltWord.size(); ++i) {
                     all.push_back({kOnMisspeltWord[i], i, ""});
                   }
                   return all;
                 }()},
        // Back, forward, stop and reload only: no menu at all.
        MenuCase{"PageOnly", kOnPage, std::nullopt, false, {}},
        MenuCase{"InspectOffByDefault", {go_back, reload, separator, inspect_element},
                 std::nullopt, false, {}},
        MenuCase{"InspectWithDeveloperTools", {go_back, reload, separator, inspect_element},
                 std::nullopt, true, {{inspect_element, 3, ""}}},
        // Separators left over from dropped groups: none at the ends, none twice.
        MenuCase{"SeparatorsTidied",
                 {separator, open_image_in_new_window, separator, separator, copy, separator,
                  download_video, separator},
                 std::nullopt, false, {{copy, 4, ""}}},
        // A link whose menu has no "Copy Link" (an editable link): the way out comes first.
        MenuCase{"LinkWithoutCopyEntry", {cut, copy, paste}, "https://example.org/a", false,
                 {kOpenInBrowser, kOwnSeparator, {cut, 0, ""}, {copy, 1, ""}, {paste, 2, ""}}},
        MenuCase{"LinkAloneWithoutCopyEntry", {reload}, "https://example.org/a", false,
                 {kOpenInBrowser}},
        // Entries of a newer engine, or anyone's custom ones, are not shown.
        MenuCase{"UnknownEntriesDropped", {other, copy, other}, std::nullopt, false,
                 {{copy, 1, ""}}},
        MenuCase{"MediaControlsKept",
                 {media_play, media_mute, toggle_media_controls, toggle_media_loop,
                  enter_video_fullscreen, separator, copy_video_link, open_video_in_new_window,
                  download_video},
                 std::nullopt, false,
                 {{media_play, 0, ""}, {media_mute, 1, ""}, {toggle_media_controls, 2, ""},
                  {toggle_media_loop, 3, ""}, {enter_video_fullscreen, 4, ""},
                  {separator, 5, ""}, {copy_video_link, 6, ""}}}),
    [](const auto& info) { return std::string(info.param.name); });

// A new entry without a rule of its own would silently fall under "other" and vanish.
TEST(ContextMenuRules, EveryEntryHasItsOwnRule) {
  for (int i = 0; i <= static_cast<int>(open_link_externally); ++i) {
    const auto action = static_cast<MenuAction>(i);
    EXPECT_EQ(menu_rule(action).action, action) << "entry " << i;
    EXPECT_FALSE(menu_rule(action).name.empty()) << "entry " << i;
  }
}

// Nothing that opens a second window, downloads or moves the window is ever shown, whatever
// the context.
TEST(ContextMenuRules, NeverShowsAWayToAnotherWindowADownloadOrANavigation) {
  for (MenuAction action :
       {open_link, open_link_in_new_window, download_link, open_image_in_new_window,
        download_image, open_frame_in_new_window, go_back, go_forward, stop, reload,
        open_video_in_new_window, open_audio_in_new_window, download_video, download_audio,
        other}) {
    for (bool developer_tools : {false, true}) {
      EXPECT_TRUE(plan_context_menu({action}, MenuContext{std::nullopt, developer_tools}).empty())
          << menu_rule(action).name;
    }
  }
}

}  // namespace
}  // namespace brenvale::core
