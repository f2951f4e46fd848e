// Decodes the 32 x 32 PNG into the default window icon's RGBA pixels.
#pragma once

#include <filesystem>
#include <string>

#include "base/result.h"

namespace brenvale::gen {

// Exactly 32 * 32 * 4 bytes, rows top to bottom, non-premultiplied RGBA.
Result<std::string> decode_window_icon(const std::filesystem::path& png);

}  // namespace brenvale::gen
