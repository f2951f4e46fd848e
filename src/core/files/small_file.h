// Reading one of the program's own small files whole (the window state, the zoom level, the
// autostart entry), refusing anything that is not a regular file or is larger than such a
// file ever is.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "base/result.h"

namespace brenvale::core {

// The contents of `file`, or nullopt when there is none (nothing at the path, or a file where
// a folder on the way should be). An error "cannot read <file>: <reason>" when it is not a
// regular file, cannot be read or is larger than `max_bytes`.
Result<std::optional<std::string>> read_small_file_if_present(const std::filesystem::path& file,
                                                              std::size_t max_bytes);

// The same, with a missing file an error too.
Result<std::string> read_small_file(const std::filesystem::path& file, std::size_t max_bytes);

}  // namespace brenvale::core
