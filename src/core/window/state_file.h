// The window-state file: one pretty-printed JSON object, window label → state, each state's
// members in the order width, height, x, y, prev_x, prev_y, maximized, visible, decorated,
// fullscreen, then the two marks this version adds:
//   "logical": true        sizes and positions are logical pixels (the same size on screen at
//                          any scale); without it, physical pixels, as earlier versions wrote
//   "position_on": "x11"   x, y, prev_x and prev_y were told by an X11 server; a logical entry
//                          without it has no known position (a Wayland session's)
// Earlier versions ignore both members and keep reading the file.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"
#include "core/window/state.h"

namespace brenvale::core {

// The file is a few hundred bytes; anything past this is not ours and is not read.
inline constexpr std::size_t kWindowStateFileMaxBytes = 1024 * 1024;

// The whole text is rejected when any part of it is wrong: not JSON, not an object, an entry
// that is not an object, a member missing or of the wrong type, or a number out of its type's
// range (width/height unsigned 32-bit, x/y/prev_x/prev_y signed 32-bit). Unknown members are
// ignored.
Result<WindowStateMap> parse_window_states(std::string_view text);
std::string format_window_states(const WindowStateMap& states);

// Reads and parses the file; an error for a missing, unreadable, oversized or invalid file.
Result<WindowStateMap> read_window_state_file(const std::filesystem::path& file);
// The store's view at start-up: whatever is wrong with the file gives an empty map.
WindowStateMap load_window_states(const std::filesystem::path& file);

// Creates the folder when missing and replaces the file in one step.
Result<void> write_window_state_file(const std::filesystem::path& file,
                                     const WindowStateMap& states);

}  // namespace brenvale::core
