// Where the single-instance socket lives: one name per application and user, so a second
// launch of the same user finds the running instance and nobody else's.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace brenvale::core {

// "com.brenvale.desktop" -> "com_brenvale_desktop_si.sock".
std::string single_instance_file_name(std::string_view identifier);

// In `runtime_dir` (XDG_RUNTIME_DIR) when it is an absolute path, else in /tmp with the user
// id in the name.
std::string single_instance_socket_path(std::string_view identifier,
                                        std::optional<std::string_view> runtime_dir,
                                        unsigned long user_id);

}  // namespace brenvale::core
