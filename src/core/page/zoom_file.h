// The saved page zoom: a small file of its own beside the window-state file,
// $XDG_CONFIG_HOME/<application id>/.zoom-level.json, holding {"percent": 125}.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace brenvale::core {

inline constexpr std::string_view kZoomFileName = ".zoom-level.json";
// The file is a dozen bytes; anything much larger is not ours and is not read.
inline constexpr std::size_t kZoomFileMaxBytes = 4096;

// <config home>/<application id>/.zoom-level.json, from XDG_CONFIG_HOME and HOME as given.
Result<std::filesystem::path> zoom_file(std::optional<std::string_view> xdg_config_home,
                                        std::optional<std::string_view> home,
                                        std::string_view application_id);
Result<std::filesystem::path> zoom_file_from_environment(std::string_view application_id);

// The level in percent: a JSON object whose member "percent" is an integer from the smallest
// to the largest zoom step. Other members are ignored.
Result<int> parse_zoom_level(std::string_view text);
std::string format_zoom_level(int percent);

// Reads the file: an error for a missing, unreadable, oversized or invalid one.
Result<int> read_zoom_file(const std::filesystem::path& file);
// Creates the folder when missing and replaces the file in one step.
Result<void> write_zoom_file(const std::filesystem::path& file, int percent);

}  // namespace brenvale::core
