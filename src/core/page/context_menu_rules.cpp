/*
 * Plans the context menu from the engine's proposed entries as plain data. plan_context_menu finds
 * a rule for each entry through menu_rule, lets kept decide on it, places the program's own link
 * entry and then tidies the separators, which has to come last because dropped entries can leave
 * separators side by side. Kept entries carry their index in the engine's list, so the caller can
 * find the original.
 */
#include "core/page/context_menu_rules.h"

#include <algorithm>
#include <array>

#include "core/page/leaving.h"

namespace brenvale::core {
namespace {

using enum MenuAction;
using enum MenuKeep;

constexpr std::string_view kOpenInBrowser = "Open Link in Browser";
constexpr std::string_view kOpenInDefaultApp = "Open Link in Default App";

// Rows are looked up by action, so their order has no effect as long as no action appears twice;
// with two rows the first would win. An action without a row gets the rule of `other` and is
// therefore not shown.
constexpr std::array kRules = {
    // Links: copied or handed to the browser; never opened in this window or a new one.
    MenuRule{open_link, "open-link", never, {}},
    MenuRule{open_link_in_new_window, "open-link-in-new-window", never, {}},
    MenuRule{download_link, "download-link", never, {}},
    MenuRule{copy_link, "copy-link", always, "Copy Link"},
    // Images, video and audio: copied and played here; not opened or downloaded.
    MenuRule{open_image_in_new_window, "open-image-in-new-window", never, {}},
    MenuRule{download_image, "download-image", never, {}},
    MenuRule{copy_image, "copy-image", always, "Copy Image"},
    MenuRule{copy_image_address, "copy-image-address", always, {}},
    MenuRule{open_video_in_new_window, "open-video-in-new-window", never, {}},
    MenuRule{open_audio_in_new_window, "open-audio-in-new-window", never, {}},
    MenuRule{download_video, "download-video", never, {}},
    MenuRule{download_audio, "download-audio", never, {}},
    MenuRule{copy_video_link, "copy-video-link", always, {}},
    MenuRule{copy_audio_link, "copy-audio-link", always, {}},
    MenuRule{toggle_media_controls, "toggle-media-controls", always, {}},
    MenuRule{toggle_media_loop, "toggle-media-loop", always, {}},
    MenuRule{enter_video_fullscreen, "enter-video-fullscreen", always, {}},
    MenuRule{media_play, "media-play", always, {}},
    MenuRule{media_pause, "media-pause", always, {}},
    MenuRule{media_mute, "media-mute", always, {}},
    // The window's own history and loading belong to the panel.
    MenuRule{open_frame_in_new_window, "open-frame-in-new-window", never, {}},
    MenuRule{go_back, "go-back", never, {}},
    MenuRule{go_forward, "go-forward", never, {}},
    MenuRule{stop, "stop", never, {}},
    MenuRule{reload, "reload", never, {}},
    // Editing and spelling.
    MenuRule{copy, "copy", always, {}},
    MenuRule{cut, "cut", always, {}},
    MenuRule{paste, "paste", always, {}},
    MenuRule{paste_as_plain_text, "paste-as-plain-text", always, {}},
    MenuRule{delete_selection, "delete-selection", always, {}},
    MenuRule{select_all, "select-all", always, {}},
    MenuRule{input_methods, "input-methods", always, {}},
    MenuRule{unicode, "unicode", always, {}},
    MenuRule{insert_emoji, "insert-emoji", always, {}},
    MenuRule{spelling_guess, "spelling-guess", always, {}},
    MenuRule{no_guesses_found, "no-guesses-found", always, {}},
    MenuRule{ignore_spelling, "ignore-spelling", always, {}},
    MenuRule{learn_spelling, "learn-spelling", always, {}},
    MenuRule{ignore_grammar, "ignore-grammar", always, {}},
    MenuRule{font_menu, "font-menu", always, {}},
    MenuRule{bold, "bold", always, {}},
    MenuRule{italic, "italic", always, {}},
    MenuRule{underline, "underline", always, {}},
    MenuRule{outline, "outline", always, {}},
    MenuRule{inspect_element, "inspect-element", with_developer_tools, {}},
    MenuRule{separator, "separator", always, {}},
    // What this program does not know may open a window or load a page: not shown.
    MenuRule{other, "other", never, {}},
    MenuRule{open_link_externally, "open-link-externally", always, {}},
};

bool kept(const MenuRule& rule, const MenuContext& context) {
  switch (rule.keep) {
    case always: return true;
    case never: return false;
    case with_developer_tools: return context.developer_tools;
  }
  // Reached only with a value outside the enum; such an entry is left out of the menu.
  return false;
}

// The entry that opens the link outside, when its address may leave the program at all.
std::optional<PlannedEntry> open_link_entry(const MenuContext& context) {
  // No link under the pointer and an address that may not leave the program end the same way, in
  // nullopt.
  if (!context.link) return std::nullopt;
  switch (hand_out_for(*context.link)) {
    case HandOut::browser:
      return PlannedEntry{open_link_externally, std::nullopt, std::string(kOpenInBrowser)};
    case HandOut::scheme_handler:
      return PlannedEntry{open_link_externally, std::nullopt, std::string(kOpenInDefaultApp)};
    case HandOut::none:
      break;
  }
  return std::nullopt;
}

// Skips a separator at the start or right after another, then removes one left at the end. A
// single pop is enough because two in a row never reach `tidy`. From separator, copy, separator,
// separator, paste, separator it makes copy, separator, paste; separators alone give an empty
// menu.
void drop_stray_separators(std::vector<PlannedEntry>& menu) {
  std::vector<PlannedEntry> tidy;
  for (PlannedEntry& entry : menu) {
    if (entry.action == separator && (tidy.empty() || tidy.back().action == separator)) continue;
    tidy.push_back(std::move(entry));
  }
  if (!tidy.empty() && tidy.back().action == separator) tidy.pop_back();
  menu = std::move(tidy);
}

}  // namespace

// The reference points into kRules, so it stays valid for the whole run. The fallback lookup is
// dereferenced without a check, so the table must keep its row for `other`.
const MenuRule& menu_rule(MenuAction action) {
  const auto rule_of = [](MenuAction wanted) {
    return std::find_if(kRules.begin(), kRules.end(),
                        [wanted](const MenuRule& rule) { return rule.action == wanted; });
  };
  const auto found = rule_of(action);
  return found != kRules.end() ? *found : *rule_of(other);
}

std::vector<PlannedEntry> plan_context_menu(const std::vector<MenuAction>& engine,
                                            const MenuContext& context) {
  std::vector<PlannedEntry> menu;
  // Worked out once before the loop and emptied when placed, so that the entry appears at most
  // once and a value left after the loop means it still needs a place.
  std::optional<PlannedEntry> open_link = open_link_entry(context);
  for (std::size_t i = 0; i < engine.size(); ++i) {
    const MenuRule& rule = menu_rule(engine[i]);
    if (!kept(rule, context)) continue;
    if (rule.action == copy_link && open_link) {
      menu.push_back(std::move(*open_link));
      // Moving from the optional's value leaves the optional engaged; without the reset, the block
      // after the loop would insert the moved-from entry as well.
      open_link.reset();
    }
    // `i` counts the engine's entries, dropped ones included: for reload, copy the kept copy has
    // index 1 though it comes first in the menu.
    menu.push_back(PlannedEntry{rule.action, i, std::string(rule.label)});
  }
  // A link whose menu had no "Copy Link": its own entry first, set apart from the rest.
  if (open_link) {
    // The separator added here goes again when it turns out doubled or last: if nothing else was
    // kept, the menu is the link entry alone.
    menu.insert(menu.begin(), {std::move(*open_link), PlannedEntry{separator, std::nullopt, {}}});
  }
  drop_stray_separators(menu);
  return menu;
}

}  // namespace brenvale::core
