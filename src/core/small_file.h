// Reading one of the program's own small state files whole, refusing anything that is not a
// regular file or is larger than such a file ever is.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include "base/result.h"

namespace brenvale::core {

// The contents of `file`; an error naming the file when it is missing, not a regular file,
// unreadable or larger than `max_bytes`.
Result<std::string> read_small_file(const std::filesystem::path& file, std::size_t max_bytes);

}  // namespace brenvale::core
