// Replacing a file so that a crash at any moment leaves either the old file or the new one,
// never a truncated mix.
#pragma once

#include <filesystem>
#include <string_view>

#include "base/result.h"

namespace brenvale::core {

// Creates the missing folders of `file` (mode 0700, as the XDG base directory rules ask),
// writes `contents` to a new temporary file in the same folder, flushes it to disk and
// renames it over `file`. On failure the temporary file is removed and `file` is untouched.
Result<void> replace_file_atomically(const std::filesystem::path& file, std::string_view contents);

// Creates `folder` and its missing parents with mode 0700. Existing folders are left as they are.
Result<void> create_folders(const std::filesystem::path& folder);

}  // namespace brenvale::core
