// What the page's context menu offers in a one-window shell. The engine proposes its menu;
// these rules keep the entries that act on the page in place (editing, spelling, copying,
// media controls), drop every entry that would open a second window, download outside the
// download rules or move the main frame (back, reload, open in new window, download ...),
// and add the program's own "Open Link in Browser". "Inspect Element" stays only while the
// developer tools are switched on.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brenvale::core {

enum class MenuAction {
  // The engine's entries.
  open_link,
  open_link_in_new_window,
  download_link,
  copy_link,
  open_image_in_new_window,
  download_image,
  copy_image,
  copy_image_address,
  open_frame_in_new_window,
  go_back,
  go_forward,
  stop,
  reload,
  copy,
  cut,
  paste,
  paste_as_plain_text,
  delete_selection,
  select_all,
  input_methods,
  unicode,
  insert_emoji,
  spelling_guess,
  no_guesses_found,
  ignore_spelling,
  learn_spelling,
  ignore_grammar,
  font_menu,
  bold,
  italic,
  underline,
  outline,
  inspect_element,
  open_video_in_new_window,
  open_audio_in_new_window,
  copy_video_link,
  copy_audio_link,
  download_video,
  download_audio,
  toggle_media_controls,
  toggle_media_loop,
  enter_video_fullscreen,
  media_play,
  media_pause,
  media_mute,
  separator,
  other,  // an entry this program does not know (a newer engine's, another's custom one)
  // The program's own.
  open_link_externally,
};

enum class MenuKeep { always, never, with_developer_tools };

struct MenuRule {
  MenuAction action;
  std::string_view name;  // for the log: "copy-link"
  MenuKeep keep;
  std::string_view label;  // empty: the engine's own label
};

// The rule for every engine entry (separators and unknown entries included).
const MenuRule& menu_rule(MenuAction action);

struct MenuContext {
  std::optional<std::string> link;  // the address of the link under the pointer
  bool developer_tools = false;
};

// One entry of the menu as shown: an engine entry kept (by its index in the engine's list,
// with a label of ours or none), or an entry of the program's own.
struct PlannedEntry {
  MenuAction action;
  std::optional<std::size_t> engine_index;  // none: the program's own entry
  std::string label;                        // empty: the engine's label
  bool operator==(const PlannedEntry&) const = default;
};

// The menu to show for the engine's proposal: kept entries in the engine's order, the link's
// own "Open Link in Browser" (or "in Default App" for mailto:, tel: ...) ahead of "Copy Link"
// when the address may leave the program, and no separator at either end or twice in a row.
// Empty: no menu at all.
std::vector<PlannedEntry> plan_context_menu(const std::vector<MenuAction>& engine,
                                            const MenuContext& context);

}  // namespace brenvale::core
