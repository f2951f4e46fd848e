// Names of downloaded files: the name a page suggests made safe to use as one file name in
// the download folder, and the numbered names that stand in when one is taken.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace brenvale::core {

inline constexpr std::string_view kFallbackDownloadName = "download";
inline constexpr std::string_view kPartialSuffix = ".part";
// Room left under the usual 255-byte limit of a file name for " (NNN)" and ".part".
inline constexpr std::size_t kMaxDownloadNameBytes = 200;

// No path separators (they become "_"), no control characters, no leading dots or spaces,
// no trailing dots or spaces, valid UTF-8, at most kMaxDownloadNameBytes bytes with the
// extension kept; "download" when nothing is left.
std::string safe_download_name(std::string_view suggested);

// `name` itself for 0, then "stem (n).ext": "report (1).pdf", "notes (2)", "a.tar (1).gz".
std::string numbered_name(std::string_view name, unsigned n);

}  // namespace brenvale::core
