// Where the window-state file lives: $XDG_CONFIG_HOME/<application id>/.window-state.json,
// with ~/.config standing in when XDG_CONFIG_HOME is unset, empty or not absolute.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "base/result.h"

namespace brenvale::core {

inline constexpr std::string_view kWindowStateFileName = ".window-state.json";

// The per-user configuration folder from the values of XDG_CONFIG_HOME and HOME (nullopt for
// an unset variable). An error when neither gives an absolute folder.
Result<std::filesystem::path> config_home(std::optional<std::string_view> xdg_config_home,
                                          std::optional<std::string_view> home);

// <config home>/<application id>/.window-state.json
Result<std::filesystem::path> window_state_file(std::optional<std::string_view> xdg_config_home,
                                                std::optional<std::string_view> home,
                                                std::string_view application_id);

// The same, from this process's environment.
Result<std::filesystem::path> window_state_file_from_environment(std::string_view application_id);

}  // namespace brenvale::core
