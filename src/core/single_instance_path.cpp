/*
 * Builds the socket's path from its arguments alone; nothing is created or checked on disk.
 */
#include "core/single_instance_path.h"

namespace brenvale::core {

std::string single_instance_file_name(std::string_view identifier) {
  std::string name(identifier);
  for (char& c : name) {
    if (c == '.' || c == '-') c = '_';
  }
  return name + "_si.sock";
}

std::string single_instance_socket_path(std::string_view identifier,
                                        std::optional<std::string_view> runtime_dir,
                                        unsigned long user_id) {
  // An unset, empty or relative directory falls through to /tmp.
  if (runtime_dir && !runtime_dir->empty() && runtime_dir->front() == '/') {
    return std::string(*runtime_dir) + "/" + single_instance_file_name(identifier);
  }
  std::string name = single_instance_file_name(identifier);
  // Inserted before the extension: user 1000 gets "..._si-1000.sock". The id keeps users apart in
  // the shared /tmp.
  name.insert(name.size() - std::string_view(".sock").size(), "-" + std::to_string(user_id));
  return "/tmp/" + name;
}

}  // namespace brenvale::core
