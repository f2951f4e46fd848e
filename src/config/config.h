// The configuration record compiled into the program: identity, the one window entry,
// switches and packaging values. Built once at start-up, read-only afterwards.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/allow_list.h"
#include "config/assets.h"

namespace brenvale::config {

struct SemanticVersion {
  unsigned major = 0;
  unsigned minor = 0;
  unsigned patch = 0;
  std::string pre_release;  // without the leading "-"; empty when absent
  std::string build;        // without the leading "+"; empty when absent

  // "major.minor.patch[-pre][+build]"; nullopt when the text is not of that form.
  static std::optional<SemanticVersion> parse(std::string_view text);
  std::string to_string() const;
};

// A window of the configuration file. The shell builds its one window itself, hidden, and
// leaves drops to the page, whatever the platform would do by default: the generator accepts
// only "create", "visible" and "dragDropEnabled" false, and keeps none of them here.
struct WindowEntry {
  std::string label;
  std::string url;
  std::string title;
  double width = 800, height = 600;
  double min_width = 0, min_height = 0;
  bool center = false;
  bool resizable = true, maximizable = true, minimizable = true, closable = true;
  bool focus = true, decorations = true, fullscreen = false, maximized = false;
  bool always_on_top = false;
  std::string background_throttling;    // "disabled": hidden pages keep full-rate timers
};

struct Packaging {
  std::vector<std::string> icons;  // relative to the configuration file's folder
};

struct Configuration {
  std::string product_name;
  std::string version_text;
  SemanticVersion version;
  std::string identifier;
  std::string package_name;
  std::string description;
  std::string authors;
  std::string default_panel_origin;  // https origin, no trailing "/"
  // Identity providers' origins the main window may show during a sign-in round trip.
  std::vector<std::string> sign_in_origins;
  std::string frontend_dist;         // the front-end folder, as the configuration names it
  std::vector<WindowEntry> windows;
  Packaging packaging;

  const WindowEntry* window(std::string_view label) const;
};

struct Icon {
  unsigned width = 0;
  unsigned height = 0;
  std::vector<std::uint8_t> rgba;  // width * height * 4 bytes, rows top to bottom

  // Whether there is an image at all: a size, and exactly its pixels.
  bool has_pixels() const {
    return width > 0 && height > 0 && rgba.size() == std::size_t{width} * height * 4;
  }
};

// Everything the program knows about itself before it runs.
struct Materialised {
  Configuration config;
  AssetTable assets;
  AllowList allow_list;
  Icon default_window_icon;
};

// Builds the record from the generated constant data. Defined by the generated code.
std::unique_ptr<const Materialised> materialise();

}  // namespace brenvale::config
