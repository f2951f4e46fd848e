/*
 * Builds the socket's path from the identifier, either directly in the runtime directory or in a
 * per-user folder under /tmp.
 */
#include "core/start/single_instance_path.h"

namespace brenvale::core {

std::string single_instance_file_name(std::string_view identifier) {
  std::string name(identifier);
  for (char& c : name) {
    if (c == '.' || c == '-') c = '_';
  }
  return name + "_si.sock";
}

SocketLocation single_instance_socket_location(std::string_view identifier,
                                               std::optional<std::string_view> runtime_dir,
                                               unsigned long user_id) {
  // An empty or relative value falls through to /tmp, because a relative path would depend on each
  // launch's working directory.
  if (runtime_dir && !runtime_dir->empty() && runtime_dir->front() == '/') {
    return {std::string(*runtime_dir) + "/" + single_instance_file_name(identifier),
            std::nullopt};
  }
  std::string folder = "/tmp/" + std::string(identifier) + "-" + std::to_string(user_id);
  return {folder + "/" + single_instance_file_name(identifier), folder};
}

}  // namespace brenvale::core
