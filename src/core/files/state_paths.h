// Where the program's per-user files live: the one rule for the XDG base folders, and the
// window-state file's place under the configuration folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "base/result.h"

namespace brenvale::core {

inline constexpr std::string_view kWindowStateFileName = ".window-state.json";

enum class UserFolder { config, data, cache };

// The per-user folder of this kind: $XDG_CONFIG_HOME, $XDG_DATA_HOME or $XDG_CACHE_HOME when
// it is an absolute path, else ~/.config, ~/.local/share or ~/.cache. An empty or relative
// value counts as unset, as the XDG Base Directory Specification asks. An error when neither
// gives an absolute folder. Pass the variables' values (nullopt for an unset one).
Result<std::filesystem::path> user_folder(UserFolder kind, std::optional<std::string_view> xdg_value,
                                          std::optional<std::string_view> home);
// The same, from this process's environment.
Result<std::filesystem::path> user_folder(UserFolder kind);

// <config folder>/<application id>/.window-state.json
Result<std::filesystem::path> window_state_file(std::optional<std::string_view> xdg_config_home,
                                                std::optional<std::string_view> home,
                                                std::string_view application_id);

// The same, from this process's environment.
Result<std::filesystem::path> window_state_file_from_environment(std::string_view application_id);

}  // namespace brenvale::core
