// The page zoom of the main window, in the steps a browser offers: Ctrl+plus and Ctrl+minus
// (and Ctrl+scroll) move one step, Ctrl+0 goes back to 100 %.
#pragma once

#include <array>

namespace brenvale::core {

inline constexpr std::array<int, 13> kZoomStepsPercent = {30,  50,  67,  80,  90,  100, 110,
                                                          125, 150, 175, 200, 250, 300};
inline constexpr int kDefaultZoomPercent = 100;
inline constexpr int kSmallestZoomPercent = kZoomStepsPercent.front();
inline constexpr int kLargestZoomPercent = kZoomStepsPercent.back();

enum class ZoomCommand { in, out, reset };

// The level after `command` from `percent`. A level between two steps (a file written by
// hand) moves to the nearest step in the command's direction; the ends stay where they are.
int zoom_after(ZoomCommand command, int percent);

}  // namespace brenvale::core
