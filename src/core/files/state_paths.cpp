/*
 * Works out per-user paths from the XDG variables and HOME. The functions that take the variables'
 * values hold the rules and read no environment; the others look the variables up and pass them
 * on. Nothing here touches the disk, so a returned path may name a folder that does not exist yet.
 */
#include "core/files/state_paths.h"

#include <cstdlib>

namespace brenvale::core {

namespace {

struct FolderRule {
  const char* variable;
  const char* under_home;
};

FolderRule rule_of(UserFolder kind) {
  switch (kind) {
    case UserFolder::data: return {"XDG_DATA_HOME", ".local/share"};
    case UserFolder::cache: return {"XDG_CACHE_HOME", ".cache"};
    // Leaves for the return below, which also covers a value outside the enum.
    case UserFolder::config: break;
  }
  return {"XDG_CONFIG_HOME", ".config"};
}

// Tests for emptiness before front(), which is undefined on an empty view.
bool usable(std::optional<std::string_view> folder) {
  return folder && !folder->empty() && folder->front() == '/';
}

std::optional<std::string_view> environment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string_view(value);
}

}  // namespace

Result<std::filesystem::path> user_folder(UserFolder kind, std::optional<std::string_view> xdg_value,
                                          std::optional<std::string_view> home) {
  const FolderRule rule = rule_of(kind);
  // A usable XDG value is taken whole; the `under_home` part is added to HOME alone. For config,
  // `conf` and `/home/u` give `/home/u/.config`.
  if (usable(xdg_value)) return std::filesystem::path(*xdg_value);
  if (usable(home)) return std::filesystem::path(*home) / rule.under_home;
  return Error{std::string("no folder for the user's files: ") + rule.variable +
               " and HOME give no absolute path"};
}

Result<std::filesystem::path> user_folder(UserFolder kind) {
  return user_folder(kind, environment(rule_of(kind).variable), environment("HOME"));
}

Result<std::filesystem::path> window_state_file(std::optional<std::string_view> xdg_config_home,
                                                std::optional<std::string_view> home,
                                                std::string_view application_id) {
  Result<std::filesystem::path> base = user_folder(UserFolder::config, xdg_config_home, home);
  if (!base) return base.error();
  // application_id must be relative: operator/ drops what stands before an absolute path.
  return base.value() / application_id / kWindowStateFileName;
}

Result<std::filesystem::path> window_state_file_from_environment(std::string_view application_id) {
  return window_state_file(environment("XDG_CONFIG_HOME"), environment("HOME"), application_id);
}

}  // namespace brenvale::core
