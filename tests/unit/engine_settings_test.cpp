/*
 * Checks how the text of BRENVALE_ENGINE becomes engine settings. The text is a run of name=value
 * words parted by spaces, tabs or commas, read from left to right. One table holds texts that must
 * give settings, the other holds texts that must give an error, with its exact message. The parser
 * returns either settings or an error, so each test first asserts which one it got and only then
 * reads it.
 */
#include <gtest/gtest.h>

#include "core/engine/settings.h"

namespace brenvale::core {
namespace {

struct ValidCase {
  const char* name;
  // nullopt means the variable is not set, which gives the same defaults as a blank text.
  std::optional<std::string_view> raw;
  EngineSettings expected;
};

class EngineSettingsFrom : public ::testing::TestWithParam<ValidCase> {};

TEST_P(EngineSettingsFrom, ReadsEveryWord) {
  const ValidCase& c = GetParam();
  auto settings = engine_settings_from(c.raw);
  // Stops here on failure and prints the parser's own message, since there would be no value to
  // compare below.
  ASSERT_TRUE(settings) << settings.error().message;
  EXPECT_EQ(settings.value(), c.expected);
}

// An empty pair of braces means the defaults: compositing undecided, the web-browser cache model
// and no memory limit. A later word replaces an earlier one of the same name, and "auto" or
// "default" takes a setting back to undecided, so "memory-limit=5 memory-limit=default" ends with
// no limit.
INSTANTIATE_TEST_SUITE_P(
    Values, EngineSettingsFrom,
    ::testing::Values(
        ValidCase{"Unset", std::nullopt, {}},
        ValidCase{"Blank", " \t, ", {}},
        ValidCase{"CompositingOn", "compositing=on", {true, CacheModel::web_browser, std::nullopt}},
        ValidCase{"CompositingOff", "compositing=off", {false, CacheModel::web_browser, std::nullopt}},
        ValidCase{"CompositingAutoAfterOff", "compositing=off compositing=auto", {}},
        ValidCase{"Cache", "cache=document-viewer", {std::nullopt, CacheModel::document_viewer, std::nullopt}},
        ValidCase{"MemoryLimit", "memory-limit=300", {std::nullopt, CacheModel::web_browser, 300}},
        ValidCase{"AllCommasAndSpaces", " compositing=on,cache=document-browser  memory-limit=64 ",
                  {true, CacheModel::document_browser, 64}},
        ValidCase{"LastWordWins", "cache=document-viewer cache=web-browser memory-limit=5 "
                  "memory-limit=default", {}}),
    [](const auto& info) { return std::string(info.param.name); });

struct InvalidCase {
  const char* name;
  std::string_view raw;
  // The full text, including the quoted word, so any rewording in the parser has to be repeated
  // here.
  const char* message;
};

class EngineSettingsRefused : public ::testing::TestWithParam<InvalidCase> {};

TEST_P(EngineSettingsRefused, NamesTheWord) {
  const InvalidCase& c = GetParam();
  auto settings = engine_settings_from(c.raw);
  ASSERT_FALSE(settings);
  EXPECT_EQ(settings.error().message, c.message);
}

// A limit must be a whole number from 1 to 1048576 with nothing after it: "300MB" is refused, not
// read as 300, and a number too large for 32 bits gets the same message as 0. One bad word fails
// the whole text, even after a good one, and the message quotes only the bad word.
INSTANTIATE_TEST_SUITE_P(
    Values, EngineSettingsRefused,
    ::testing::Values(
        InvalidCase{"NoValue", "compositing", "BRENVALE_ENGINE: `compositing`: expected name=value"},
        InvalidCase{"UnknownName", "gpu=on",
                    "BRENVALE_ENGINE: `gpu=on`: unknown setting (compositing, cache, memory-limit)"},
        InvalidCase{"BadSwitch", "compositing=yes", "BRENVALE_ENGINE: `compositing=yes`: expected on, off or auto"},
        InvalidCase{"BadCache", "cache=huge",
                    "BRENVALE_ENGINE: `cache=huge`: expected document-viewer, document-browser or "
                    "web-browser"},
        InvalidCase{"ZeroLimit", "memory-limit=0",
                    "BRENVALE_ENGINE: `memory-limit=0`: expected a number of MiB from 1 to "
                    "1048576, or default"},
        InvalidCase{"LimitWithUnit", "memory-limit=300MB",
                    "BRENVALE_ENGINE: `memory-limit=300MB`: expected a number of MiB from 1 to "
                    "1048576, or default"},
        InvalidCase{"LimitOverflows", "memory-limit=99999999999",
                    "BRENVALE_ENGINE: `memory-limit=99999999999`: expected a number of MiB from 1 "
                    "to 1048576, or default"},
        InvalidCase{"GoodThenBad", "cache=web-browser oops",
                    "BRENVALE_ENGINE: `oops`: expected name=value"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace brenvale::core
