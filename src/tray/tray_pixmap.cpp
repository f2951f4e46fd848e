/*
 * Moves each pixel's alpha byte from last to first: 10, 20, 30, 255 becomes 255, 10, 20, 30.
 */
#include "tray/tray_pixmap.h"

namespace brenvale::tray {

std::vector<std::uint8_t> argb32_network_order(std::span<const std::uint8_t> rgba) {
  if (rgba.size() % 4 != 0) return {};
  std::vector<std::uint8_t> argb(rgba.size());
  for (std::size_t i = 0; i < rgba.size(); i += 4) {
    argb[i] = rgba[i + 3];
    argb[i + 1] = rgba[i];
    argb[i + 2] = rgba[i + 1];
    argb[i + 3] = rgba[i + 2];
  }
  return argb;
}

}  // namespace brenvale::tray
