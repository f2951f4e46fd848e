// Where the window-state file lives, from the values of XDG_CONFIG_HOME and HOME.
#include "core/state_paths.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace brenvale::core {
namespace {

struct PathCase {
  std::string name;
  std::optional<std::string> xdg_config_home;
  std::optional<std::string> home;
  std::optional<std::string> expected;  // nullopt: no place for the file
};

class StatePathTest : public ::testing::TestWithParam<PathCase> {};

std::optional<std::string_view> view(const std::optional<std::string>& value) {
  if (!value) return std::nullopt;
  return std::string_view(*value);
}

TEST_P(StatePathTest, WindowStateFile) {
  const PathCase& c = GetParam();
  Result<std::filesystem::path> file =
      window_state_file(view(c.xdg_config_home), view(c.home), "com.brenvale.desktop");
  ASSERT_EQ(file.ok(), c.expected.has_value());
  if (c.expected) {
    EXPECT_EQ(file.value().string(), *c.expected);
  }
}

INSTANTIATE_TEST_SUITE_P(
    StatePaths, StatePathTest,
    ::testing::Values(
        PathCase{"XdgConfigHome", "/tmp/cfg", "/home/ana",
                 "/tmp/cfg/com.brenvale.desktop/.window-state.json"},
        PathCase{"XdgConfigHomeWithTrailingSlash", "/tmp/cfg/", "/home/ana",
                 "/tmp/cfg/com.brenvale.desktop/.window-state.json"},
        PathCase{"XdgConfigHomeWithoutHome", "/tmp/cfg", std::nullopt,
                 "/tmp/cfg/com.brenvale.desktop/.window-state.json"},
        PathCase{"XdgUnset", std::nullopt, "/home/ana",
                 "/home/ana/.config/com.brenvale.desktop/.window-state.json"},
        PathCase{"XdgEmpty", "", "/home/ana",
                 "/home/ana/.config/com.brenvale.desktop/.window-state.json"},
        PathCase{"XdgRelative", "cfg", "/home/ana",
                 "/home/ana/.config/com.brenvale.desktop/.window-state.json"},
        PathCase{"XdgDotRelative", "./cfg", "/home/ana",
                 "/home/ana/.config/com.brenvale.desktop/.window-state.json"},
        PathCase{"HomeWithTrailingSlash", std::nullopt, "/home/ana/",
                 "/home/ana/.config/com.brenvale.desktop/.window-state.json"},
        PathCase{"RootHome", std::nullopt, "/", "/.config/com.brenvale.desktop/.window-state.json"},
        PathCase{"NeitherSet", std::nullopt, std::nullopt, std::nullopt},
        PathCase{"HomeEmpty", std::nullopt, "", std::nullopt},
        PathCase{"HomeRelative", "cfg", "ana", std::nullopt}),
    [](const ::testing::TestParamInfo<PathCase>& info) { return info.param.name; });

TEST(StatePaths, FromTheEnvironment) {
  const char* saved_xdg = std::getenv("XDG_CONFIG_HOME");
  const std::optional<std::string> restore =
      saved_xdg ? std::optional<std::string>(saved_xdg) : std::nullopt;
  ::setenv("XDG_CONFIG_HOME", "/run/test-config", 1);
  Result<std::filesystem::path> file = window_state_file_from_environment("com.brenvale.desktop");
  if (restore) {
    ::setenv("XDG_CONFIG_HOME", restore->c_str(), 1);
  } else {
    ::unsetenv("XDG_CONFIG_HOME");
  }
  ASSERT_TRUE(file.ok());
  EXPECT_EQ(file.value(), "/run/test-config/com.brenvale.desktop/.window-state.json");
}

}  // namespace
}  // namespace brenvale::core
