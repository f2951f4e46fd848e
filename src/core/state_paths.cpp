/*
 * Resolves the window-state path in two steps: config_home picks the base folder, then
 * window_state_file appends the application id and the file name. Both work on the values they are
 * given; only window_state_file_from_environment has them read from the process.
 */
#include "core/state_paths.h"

#include <cstdlib>

namespace brenvale::core {

namespace {

bool usable(std::optional<std::string_view> folder) {
  return folder && !folder->empty() && folder->front() == '/';
}

// The view points into the environment's own storage, so it must be used before the variable is
// changed. Unset gives nullopt and empty gives an empty view; usable() refuses both.
std::optional<std::string_view> environment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string_view(value);
}

}  // namespace

Result<std::filesystem::path> config_home(std::optional<std::string_view> xdg_config_home,
                                          std::optional<std::string_view> home) {
  if (usable(xdg_config_home)) return std::filesystem::path(*xdg_config_home);
  if (usable(home)) return std::filesystem::path(*home) / ".config";
  return Error{"no configuration folder: XDG_CONFIG_HOME and HOME give no absolute path"};
}

Result<std::filesystem::path> window_state_file(std::optional<std::string_view> xdg_config_home,
                                                std::optional<std::string_view> home,
                                                std::string_view application_id) {
  Result<std::filesystem::path> base = config_home(xdg_config_home, home);
  if (!base) return base.error();
  return base.value() / application_id / kWindowStateFileName;
}

Result<std::filesystem::path> window_state_file_from_environment(std::string_view application_id) {
  return window_state_file(environment("XDG_CONFIG_HOME"), environment("HOME"), application_id);
}

}  // namespace brenvale::core
