#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace brenvale::config {

inline constexpr std::string_view kPanelUrlVariable = "BRENVALE_DESKTOP_URL";

// The panel URL from a raw value of BRENVALE_DESKTOP_URL (nullopt when unset): Unicode
// White_Space trimmed from both ends, then every trailing "/"; the default origin when
// nothing is left or the value is not valid UTF-8.
std::string panel_url_from(std::optional<std::string_view> raw, std::string_view default_origin);

// Reads the environment anew on every call.
std::string resolve_panel_url(std::string_view default_origin);

}  // namespace brenvale::config
