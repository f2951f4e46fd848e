// The tray icon's image in the form StatusNotifierItem hosts read.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace brenvale::tray {

// RGBA pixels (rows top to bottom, 4 bytes a pixel) to the StatusNotifierItem pixmap form:
// ARGB32 in network byte order, that is A, R, G, B bytes for each pixel. An input whose
// length is not a whole number of pixels gives an empty pixmap.
std::vector<std::uint8_t> argb32_network_order(std::span<const std::uint8_t> rgba);

}  // namespace brenvale::tray
