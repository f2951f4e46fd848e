/*
 * Turns the map of window states into JSON text and back. Reading goes through
 * `parse_window_states`, which hands each member to `parse_state` and stops at the first bad one,
 * so a caller gets a whole map or an error and not a part of one. `load_window_states` turns that
 * error into a log line and an empty map. Writing goes through `to_json`, whose member names and
 * marks have to match what `parse_state` demands, or a saved file would be refused at the next
 * start.
 */
#include "core/window/state_file.h"

#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>

#include "core/files/atomic_file.h"
#include "core/start/log.h"
#include "core/files/small_file.h"

namespace brenvale::core {

namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kLogicalMember = "logical";
constexpr const char* kPositionOnMember = "position_on";
constexpr const char* kX11 = "x11";

Error invalid(std::string_view label, std::string_view why) {
  return Error{"window state \"" + std::string(label) + "\": " + std::string(why)};
}

// Reads an integer member into T, refusing values outside T's range.
template <class T>
bool read_integer(const Json& object, const char* name, T& out) {
  auto it = object.find(name);
  // Fractions such as 800.5 fail here, as does 800.0, which JSON parsing stores as floating point.
  // `out` is untouched on failure.
  if (it == object.end() || !it->is_number_integer()) return false;
  // The library keeps non-negative numbers as unsigned 64-bit, and reading a very large one as
  // signed would wrap it. A width of 4294967296 is refused here, one past the 32-bit maximum; a
  // width of -1 takes the signed path below and fails against the minimum of 0.
  if (it->is_number_unsigned()) {
    const auto value = it->get<std::uint64_t>();
    if (value > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) return false;
    out = static_cast<T>(value);
    return true;
  }
  const auto value = it->get<std::int64_t>();
  if (value < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
      value > static_cast<std::int64_t>(std::numeric_limits<T>::max())) {
    return false;
  }
  out = static_cast<T>(value);
  return true;
}

bool read_bool(const Json& object, const char* name, bool& out) {
  auto it = object.find(name);
  if (it == object.end() || !it->is_boolean()) return false;
  out = it->get<bool>();
  return true;
}

Result<WindowState> parse_state(const std::string& label, const Json& object) {
  if (!object.is_object()) return invalid(label, "not an object");
  // The ten members below are all required; the defaults of `s` survive only in the two marks.
  WindowState s;
  if (!read_integer(object, "width", s.width)) return invalid(label, "bad width");
  if (!read_integer(object, "height", s.height)) return invalid(label, "bad height");
  if (!read_integer(object, "x", s.x)) return invalid(label, "bad x");
  if (!read_integer(object, "y", s.y)) return invalid(label, "bad y");
  if (!read_integer(object, "prev_x", s.prev_x)) return invalid(label, "bad prev_x");
  if (!read_integer(object, "prev_y", s.prev_y)) return invalid(label, "bad prev_y");
  if (!read_bool(object, "maximized", s.maximized)) return invalid(label, "bad maximized");
  if (!read_bool(object, "visible", s.visible)) return invalid(label, "bad visible");
  if (!read_bool(object, "decorated", s.decorated)) return invalid(label, "bad decorated");
  if (!read_bool(object, "fullscreen", s.fullscreen)) return invalid(label, "bad fullscreen");
  // The marks of this version: without "logical" the entry is an earlier version's, in
  // physical pixels, with a position of any kind of session.
  if (object.contains(kLogicalMember) && !read_bool(object, kLogicalMember, s.logical)) {
    return invalid(label, "bad logical");
  }
  if (s.logical) {
    // Looked up only in logical entries; elsewhere the origin stays `unmarked` for
    // `in_logical_pixels` to settle. A string other than "x11" gives `none`, the same as a missing
    // member.
    const auto origin = object.find(kPositionOnMember);
    if (origin != object.end() && !origin->is_string()) return invalid(label, "bad position_on");
    s.position_origin = origin != object.end() && *origin == kX11
                            ? PositionOrigin::x11
                            : PositionOrigin::none;
  }
  return s;
}

Json to_json(const WindowState& s) {
  Json object = Json::object();
  object["width"] = s.width;
  object["height"] = s.height;
  object["x"] = s.x;
  object["y"] = s.y;
  object["prev_x"] = s.prev_x;
  object["prev_y"] = s.prev_y;
  object["maximized"] = s.maximized;
  object["visible"] = s.visible;
  object["decorated"] = s.decorated;
  object["fullscreen"] = s.fullscreen;
  // An entry still in physical pixels is written without marks, so one whose window was not opened
  // in this run goes back as it was read and is converted when it is next used.
  if (s.logical) {
    object[kLogicalMember] = true;
    if (s.position_origin == PositionOrigin::x11) object[kPositionOnMember] = kX11;
  }
  return object;
}

}  // namespace

Result<WindowStateMap> parse_window_states(std::string_view text) {
  // With exceptions off, bad JSON comes back as a discarded value, which has to be checked before
  // anything else.
  const Json document = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (document.is_discarded()) return Error{"window state file is not valid JSON"};
  if (!document.is_object()) return Error{"window state file is not a JSON object"};
  WindowStateMap states;
  for (const auto& [label, value] : document.items()) {
    Result<WindowState> state = parse_state(label, value);
    // One bad entry gives up the entries already read as well.
    if (!state) return state.error();
    states.insert_or_assign(label, state.value());
  }
  return states;
}

std::string format_window_states(const WindowStateMap& states) {
  Json document = Json::object();
  for (const auto& [label, state] : states) document[label] = to_json(state);
  // Labels come from our own code or from a file that parsed as valid UTF-8; replace rather
  // than throw should that ever not hold.
  return document.dump(2, ' ', false, Json::error_handler_t::replace);
}

Result<WindowStateMap> read_window_state_file(const std::filesystem::path& file) {
  Result<std::string> text = read_small_file(file, kWindowStateFileMaxBytes);
  if (!text) return text.error();
  return parse_window_states(text.value());
}

WindowStateMap load_window_states(const std::filesystem::path& file) {
  auto states = read_window_state_file(file);
  // A missing file, as on a first run, also ends here, and start-up goes on with no saved entries.
  if (!states) log::expected("window state: starting without a saved one: " + states.error().message);
  return states ? std::move(states).value() : WindowStateMap{};
}

Result<void> write_window_state_file(const std::filesystem::path& file,
                                     const WindowStateMap& states) {
  return replace_file_atomically(file, format_window_states(states));
}

}  // namespace brenvale::core
