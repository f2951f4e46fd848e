/*
 * Finds, reads and writes the file that keeps the page zoom. Its path is derived from that of the
 * window-state file, so both share one folder. Reading goes through a size-limited read and then
 * the parser, and either step can end it with an error; writing formats the level and replaces the
 * file.
 */
#include "core/page/zoom_file.h"

#include <algorithm>
#include <cstdint>
#include <nlohmann/json.hpp>

#include "core/files/atomic_file.h"
#include "core/files/small_file.h"
#include "core/files/state_paths.h"
#include "core/page/zoom_steps.h"

namespace brenvale::core {
namespace {

// Passes on the error of a failed lookup; otherwise swaps the last path component for the zoom
// file's name.
Result<std::filesystem::path> beside(Result<std::filesystem::path> window_state_file) {
  if (!window_state_file) return window_state_file.error();
  return window_state_file.value().parent_path() / kZoomFileName;
}

}  // namespace

Result<std::filesystem::path> zoom_file(std::optional<std::string_view> xdg_config_home,
                                        std::optional<std::string_view> home,
                                        std::string_view application_id) {
  return beside(window_state_file(xdg_config_home, home, application_id));
}

Result<std::filesystem::path> zoom_file_from_environment(std::string_view application_id) {
  return beside(window_state_file_from_environment(application_id));
}

Result<int> parse_zoom_level(std::string_view text) {
  const auto document = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (document.is_discarded()) return Error{"not valid JSON"};
  if (!document.is_object()) return Error{"not a JSON object"};
  const auto percent = document.find("percent");
  if (percent == document.end()) return Error{"no \"percent\" member"};
  // A number with a fraction part, such as 125.0, is stored as floating point and refused here.
  if (!percent->is_number_integer()) return Error{"\"percent\" is not a whole number"};
  // Compared as a 64-bit value first, so a huge number cannot wrap into the range.
  const auto value = percent->is_number_unsigned()
                         ? static_cast<long long>(std::min<std::uint64_t>(
                               percent->get<std::uint64_t>(), std::uint64_t(kLargestZoomPercent) + 1))
                         : static_cast<long long>(percent->get<std::int64_t>());
  // An unsigned value above 300 has been cut to 301 by now and still fails; a negative one keeps
  // its sign and fails against 30.
  if (value < kSmallestZoomPercent || value > kLargestZoomPercent) {
    return Error{"\"percent\" is outside " + std::to_string(kSmallestZoomPercent) + " to " +
                 std::to_string(kLargestZoomPercent)};
  }
  return static_cast<int>(value);
}

// The percentage is written unchecked; one outside the range accepted by parse_zoom_level would be
// refused on the next read.
std::string format_zoom_level(int percent) {
  return "{\n  \"percent\": " + std::to_string(percent) + "\n}\n";
}

Result<int> read_zoom_file(const std::filesystem::path& file) {
  Result<std::string> text = read_small_file(file, kZoomFileMaxBytes);
  if (!text) return text.error();
  Result<int> level = parse_zoom_level(text.value());
  // The parser sees just the text, so the path is put in front of its message here.
  if (!level) return Error{file.string() + ": " + level.error().message};
  return level;
}

Result<void> write_zoom_file(const std::filesystem::path& file, int percent) {
  return replace_file_atomically(file, format_zoom_level(percent));
}

}  // namespace brenvale::core
