/*
 * Settles dark or light from the theme settings, the first source that applies deciding, and
 * translates the portal's number separately.
 */
#include "core/window/color_scheme.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace brenvale::core {
namespace {

bool ends_with_dark(std::string_view name) {
  constexpr std::string_view kSuffix = "-dark";
  if (name.size() < kSuffix.size()) return false;
  const std::string_view tail = name.substr(name.size() - kSuffix.size());
  return std::equal(tail.begin(), tail.end(), kSuffix.begin(), [](char a, char b) {
    // The cast is needed because tolower is undefined for negative values other than EOF.
    return std::tolower(static_cast<unsigned char>(a)) == b;
  });
}

}  // namespace

bool is_dark(const DesktopTheme& theme) {
  if (theme.prefer_dark) return true;
  if (theme.gtk_theme && !theme.gtk_theme->empty()) {
    const std::string_view value = *theme.gtk_theme;
    const std::size_t colon = value.find(':');
    if (colon != std::string_view::npos && value.substr(colon + 1) == "dark") return true;
    // Without a colon this is the whole value; "Adwaita-dark:light" is cut to "Adwaita-dark" and
    // still counts as dark.
    return ends_with_dark(value.substr(0, colon));
  }
  return ends_with_dark(theme.theme_name);
}

std::optional<bool> portal_prefers_dark(std::uint32_t color_scheme) {
  if (color_scheme == 1) return true;
  if (color_scheme == 2) return false;
  return std::nullopt;
}

}  // namespace brenvale::core
