// Zoom steps and the zoom file's format.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "core/page/zoom_file.h"
#include "core/page/zoom_steps.h"

namespace brenvale::core {
namespace {

// One row of the step table: applying command at level from must give expected. The name becomes
// part of the generated test's name, so it has to be unique within the table and hold only
// letters, digits or underscores.
struct StepCase {
  const char* name;
  ZoomCommand command;
  int from;
  int expected;
};

class ZoomStep : public ::testing::TestWithParam<StepCase> {};

TEST_P(ZoomStep, MovesToTheNextStep) {
  const StepCase& c = GetParam();
  EXPECT_EQ(zoom_after(c.command, c.from), c.expected);
}

// The rows cover the places where stepping is not a plain plus or minus ten. 67 sits between 50
// and 80, so both directions must land on it. At 300 and 30 the level stays put instead of leaving
// the range. 115 is not a step, so zooming in must go to the next larger one, 125, and zooming out
// to the next smaller one, 110.
INSTANTIATE_TEST_SUITE_P(
    Steps, ZoomStep,
    ::testing::Values(StepCase{"InFromDefault", ZoomCommand::in, 100, 110},
                      StepCase{"OutFromDefault", ZoomCommand::out, 100, 90},
                      StepCase{"InPastTwoThirds", ZoomCommand::in, 50, 67},
                      StepCase{"OutToTwoThirds", ZoomCommand::out, 80, 67},
                      StepCase{"InStopsAtTheLargest", ZoomCommand::in, 300, 300},
                      StepCase{"OutStopsAtTheSmallest", ZoomCommand::out, 30, 30},
                      StepCase{"InFromBetweenSteps", ZoomCommand::in, 115, 125},
                      StepCase{"OutFromBetweenSteps", ZoomCommand::out, 115, 110},
                      StepCase{"ResetFromAnywhere", ZoomCommand::reset, 250, 100}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ZoomSteps, InThenOutWalksEveryStepBothWays) {
  int level = kSmallestZoomPercent;
  // Starts at index 1 because level already stands on the smallest step, so the first zoom in must
  // reach the second entry.
  for (std::size_t i = 1; i < kZoomStepsPercent.size(); ++i) {
    level = zoom_after(ZoomCommand::in, level);
    EXPECT_EQ(level, kZoomStepsPercent[i]);
  }
  // The index is unsigned, so the condition compares before it decrements: the body runs from the
  // last but one entry down to 0 and never sees a wrapped index. The level carries over from the
  // first loop, which left it on the largest step.
  for (std::size_t i = kZoomStepsPercent.size() - 1; i-- > 0;) {
    level = zoom_after(ZoomCommand::out, level);
    EXPECT_EQ(level, kZoomStepsPercent[i]);
  }
}

// A null message marks a row that must parse, and only then is expected compared; the refused rows
// put 0 there as filler.
struct ParseCase {
  const char* name;
  std::string text;
  int expected;         // when valid
  const char* message;  // when refused
};

class ZoomFileParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ZoomFileParse, ReadsTheLevelOrSaysWhyNot) {
  const ParseCase& c = GetParam();
  Result<int> level = parse_zoom_level(c.text);
  if (c.message == nullptr) {
    // A fatal assertion, because value() on the next line may only be read from a successful
    // result. The branch for refused rows guards error() in the same way.
    ASSERT_TRUE(level) << level.error().message;
    EXPECT_EQ(level.value(), c.expected);
  } else {
    ASSERT_FALSE(level);
    EXPECT_EQ(level.error().message, c.message);
  }
}

// The limits are inclusive: 30 is accepted while 29 and 301 are refused. A level between steps,
// such as 115, is valid in a file. Numbers of the wrong kind (text, fractions) and whole numbers
// out of range get different messages, and 18446744073709551615, the largest unsigned 64-bit
// value, must still count as a whole number out of range.
INSTANTIATE_TEST_SUITE_P(
    Files, ZoomFileParse,
    ::testing::Values(
        ParseCase{"AsWritten", format_zoom_level(125), 125, nullptr},
        ParseCase{"BetweenSteps", R"({"percent": 115})", 115, nullptr},
        ParseCase{"UnknownMembersIgnored", R"({"percent": 30, "later": true})", 30, nullptr},
        ParseCase{"Empty", "", 0, "not valid JSON"},
        ParseCase{"CutShort", "{\"percent\": 1", 0, "not valid JSON"},
        ParseCase{"NotAnObject", "[125]", 0, "not a JSON object"},
        ParseCase{"NoPercent", R"({"zoom": 125})", 0, "no \"percent\" member"},
        ParseCase{"PercentAsText", R"({"percent": "125"})", 0, "\"percent\" is not a whole number"},
        ParseCase{"Fraction", R"({"percent": 1.25})", 0, "\"percent\" is not a whole number"},
        ParseCase{"TooSmall", R"({"percent": 29})", 0, "\"percent\" is outside 30 to 300"},
        ParseCase{"TooLarge", R"({"percent": 301})", 0, "\"percent\" is outside 30 to 300"},
        ParseCase{"Negative", R"({"percent": -100})", 0, "\"percent\" is outside 30 to 300"},
        // Would wrap to 100 if cut to 32 bits.
        ParseCase{"Huge", R"({"percent": 4294967396})", 0, "\"percent\" is outside 30 to 300"},
        ParseCase{"HugeUnsigned", R"({"percent": 18446744073709551615})", 0,
                  "\"percent\" is outside 30 to 300"}),
    [](const auto& info) { return std::string(info.param.name); });

// Gives each test a folder path of its own and removes whatever is there before and after. The
// folder is deliberately left uncreated, since the tests depend on starting without it.
class ZoomFileOnDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps simultaneous runs apart and the test name keeps tests within one run
    // apart.
    folder_ = std::filesystem::temp_directory_path() /
              ("brenvale-zoom-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::filesystem::path folder_;
};

TEST_F(ZoomFileOnDisk, WrittenLevelReadsBackIntoAFolderThatWasMissing) {
  const auto file = folder_ / "com.brenvale.desktop" / ".zoom-level.json";
  ASSERT_TRUE(write_zoom_file(file, 175));
  Result<int> level = read_zoom_file(file);
  ASSERT_TRUE(level) << level.error().message;
  EXPECT_EQ(level.value(), 175);
}

TEST_F(ZoomFileOnDisk, MissingOversizedAndInvalidFilesAreErrorsNamingTheFile) {
  const auto file = folder_ / ".zoom-level.json";
  // Nothing has created the folder yet, so this read meets a missing file.
  EXPECT_FALSE(read_zoom_file(file));
  std::filesystem::create_directories(folder_);
  // The text is valid JSON padded with as many spaces as the size limit, so only its length can be
  // the reason for refusal. The temporary stream closes at the end of the statement, which puts
  // the content on disk before the read.
  std::ofstream(file) << R"({"percent": 125})" << std::string(kZoomFileMaxBytes, ' ');
  Result<int> oversized = read_zoom_file(file);
  ASSERT_FALSE(oversized);
  EXPECT_EQ(oversized.error().message, "cannot read " + file.string() + ": larger than 4 KiB");
  std::ofstream(file, std::ios::trunc) << "{\"percent\": 500}";
  Result<int> invalid = read_zoom_file(file);
  ASSERT_FALSE(invalid);
  EXPECT_EQ(invalid.error().message, file.string() + ": \"percent\" is outside 30 to 300");
}

TEST(ZoomFilePlace, BesideTheWindowState) {
  // With both base folders given, the first one decides the path and the second does not appear in
  // it. With neither, there is no place for the file and the call must fail.
  Result<std::filesystem::path> file = zoom_file("/tmp/cfg", "/home/ana", "com.brenvale.desktop");
  ASSERT_TRUE(file);
  EXPECT_EQ(file.value(), "/tmp/cfg/com.brenvale.desktop/.zoom-level.json");
  EXPECT_FALSE(zoom_file(std::nullopt, std::nullopt, "com.brenvale.desktop"));
}

}  // namespace
}  // namespace brenvale::core
