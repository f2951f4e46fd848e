// Where the single-instance socket lives: one name per application and user, so a second
// launch of the same user finds the running instance and nobody else's.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace brenvale::core {

// "com.brenvale.desktop" -> "com_brenvale_desktop_si.sock".
std::string single_instance_file_name(std::string_view identifier);

struct SocketLocation {
  std::string path;
  // Set when the socket lives in a folder of the program's own in the shared /tmp: the
  // program creates it (mode 0700) and uses it only once it has checked that it is a real
  // folder of this user that nobody else can enter, so no other user can take the name first.
  std::optional<std::string> private_folder;
};

// In `runtime_dir` (XDG_RUNTIME_DIR, already private to the user) when it is an absolute
// path, else in the per-user folder "/tmp/<identifier>-<user id>".
SocketLocation single_instance_socket_location(std::string_view identifier,
                                               std::optional<std::string_view> runtime_dir,
                                               unsigned long user_id);

}  // namespace brenvale::core
