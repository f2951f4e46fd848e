// Light or dark: decided from the desktop's settings by the rule the web engine follows for a
// page's prefers-color-scheme, so that the window's first frames and the start screen agree.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace brenvale::core {

struct DesktopTheme {
  bool prefer_dark = false;                  // GTK's gtk-application-prefer-dark-theme
  std::string theme_name;                    // GTK's gtk-theme-name
  std::optional<std::string> gtk_theme;      // the GTK_THEME variable, when set: "Name[:variant]"
};

// Dark when the desktop prefers dark, or the theme in force is a dark one: its name ends in
// "-dark" (in any case), or GTK_THEME names the ":dark" variant. GTK_THEME, when set, is the
// theme in force in place of the setting's name.
bool is_dark(const DesktopTheme& theme);

// The settings portal's org.freedesktop.appearance color-scheme: 1 asks for dark, 2 for light,
// 0 (or anything else) states no preference.
std::optional<bool> portal_prefers_dark(std::uint32_t color_scheme);

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

// The start screen's page background in each palette (shell/index.html, --bg).
inline constexpr Rgb kLightBackground{0xf4, 0xf7, 0xfb};
inline constexpr Rgb kDarkBackground{0x0b, 0x12, 0x20};

inline constexpr Rgb start_screen_background(bool dark) {
  return dark ? kDarkBackground : kLightBackground;
}

}  // namespace brenvale::core
