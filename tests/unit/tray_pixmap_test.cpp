/*
 * Checks that RGBA bytes are reordered to ARGB pixel by pixel, and that incomplete input gives an
 * empty result.
 */
#include "tray/tray_pixmap.h"

#include <gtest/gtest.h>

#include <vector>

namespace brenvale::tray {
namespace {

TEST(TrayPixmap, MovesAlphaInFrontOfEachPixel) {
  const std::vector<std::uint8_t> rgba = {0x11, 0x22, 0x33, 0x44, 0xff, 0x00, 0x80, 0x00};
  EXPECT_EQ(argb32_network_order(rgba),
            (std::vector<std::uint8_t>{0x44, 0x11, 0x22, 0x33, 0x00, 0xff, 0x00, 0x80}));
}

TEST(TrayPixmap, RefusesAPartialPixel) {
  // One whole pixel and one byte over; not even the whole pixel is converted.
  const std::vector<std::uint8_t> rgba = {1, 2, 3, 4, 5};
  EXPECT_TRUE(argb32_network_order(rgba).empty());
}

}  // namespace
}  // namespace brenvale::tray
