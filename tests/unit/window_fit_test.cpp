/*
 * Checks how a wanted window size is cut down to the work area, both in logical pixels. One table
 * drives one test, and width and height are limited separately.
 */
#include "core/window/fit.h"

#include <gtest/gtest.h>

#include <string>

namespace brenvale::core {
namespace {

struct FitCase {
  const char* name;
  LogicalSize wanted;
  LogicalSize work_area;
  LogicalSize fitted;
};

class FitToWorkArea : public testing::TestWithParam<FitCase> {};

TEST_P(FitToWorkArea, KeepsTheWholeWindowWithinReach) {
  EXPECT_EQ(fit_to_work_area(GetParam().wanted, GetParam().work_area), GetParam().fitted);
}

// The height limit is the work area's height less 40: 880 gives 840, and 1024 gives 984, which a
// window of that height fits exactly. A height of 30 would give a negative limit, so the result
// stops at 1. A work area of 0 by 0 leaves the wanted size unchanged.
INSTANTIATE_TEST_SUITE_P(
    Cases, FitToWorkArea,
    testing::Values(
        // 1920 × 1080 at scale 2 is 960 × 540 logical: the configured size and the minimum
        // both shrink to what is left below the title bar.
        FitCase{"configured_on_960x540", {1366, 860}, {960, 540}, {960, 500}},
        FitCase{"minimum_on_960x540", {1024, 640}, {960, 540}, {960, 500}},
        FitCase{"fits_already", {1366, 860}, {1920, 1050}, {1366, 860}},
        FitCase{"only_too_tall", {1366, 860}, {1920, 880}, {1366, 840}},
        FitCase{"only_too_wide", {1366, 600}, {1280, 1024}, {1280, 600}},
        FitCase{"exactly_the_room", {1280, 984}, {1280, 1024}, {1280, 984}},
        FitCase{"unknown_work_area", {1366, 860}, {0, 0}, {1366, 860}},
        FitCase{"tiny_work_area", {1366, 860}, {20, 30}, {20, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace brenvale::core
