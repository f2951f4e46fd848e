// Where the user's folders and the window-state file are, from the values of the XDG
// variables and HOME.
#include "core/files/state_paths.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace brenvale::core {
namespace {

// One row of the table below. An unset variable is nullopt and a variable set to nothing is "",
// and the rows test the two separately. The name ends up in the test's own name, so googletest
// needs it to be unique and made of letters, digits and underscores.
struct PathCase {
  std::string name;
  std::optional<std::string> xdg_config_home;
  std::optional<std::string> home;
  std::optional<std::string> expected;  // nullopt: no place for the file
};

class StatePathTest : public ::testing::TestWithParam<PathCase> {};

// Keeps the difference between unset and empty: nullopt stays nullopt, while "" becomes a view of
// length zero. The view borrows the characters of its argument, so the optional must outlive it;
// here it belongs to the test parameter.
std::optional<std::string_view> view(const std::optional<std::string>& value) {
  if (!value) return std::nullopt;
  return std::string_view(*value);
}

TEST_P(StatePathTest, WindowStateFile) {
  const PathCase& c = GetParam();
  Result<std::filesystem::path> file =
      window_state_file(view(c.xdg_config_home), view(c.home), "com.brenvale.desktop");
  // Checks both directions at once, a path where none is expected and none where one is. As an
  // assertion it ends the test on a mismatch, so value() below is reached only for a result that
  // holds a path.
  ASSERT_EQ(file.ok(), c.expected.has_value());
  if (c.expected) {
    EXPECT_EQ(file.value().string(), *c.expected);
  }
}

// An XDG value counts only when it is an absolute path: "", "cfg" and "./cfg" all give way to
// .config under HOME. HOME must be absolute too, so "cfg" with "ana" leaves no place at all. A
// trailing slash on either one does not double the separator.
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

struct FolderCase {
  std::string name;
  UserFolder kind;
  std::optional<std::string> xdg_value;  // of the kind's own variable
  std::optional<std::string> home;
  std::optional<std::string> expected;
};

class UserFolderTest : public ::testing::TestWithParam<FolderCase> {};

TEST_P(UserFolderTest, OneRuleForEachKind) {
  const FolderCase& c = GetParam();
  Result<std::filesystem::path> folder = user_folder(c.kind, view(c.xdg_value), view(c.home));
  // The error's message is read only when there is no folder, since a successful result has no
  // error to ask for.
  ASSERT_EQ(folder.ok(), c.expected.has_value()) << (folder ? "" : folder.error().message);
  if (c.expected) {
    EXPECT_EQ(folder.value().string(), *c.expected);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, UserFolderTest,
    ::testing::Values(
        FolderCase{"DataFromItsVariable", UserFolder::data, "/srv/data", "/home/ana", "/srv/data"},
        FolderCase{"DataUnderHome", UserFolder::data, std::nullopt, "/home/ana",
                   "/home/ana/.local/share"},
        FolderCase{"DataRelativeIgnored", UserFolder::data, "data", "/home/ana",
                   "/home/ana/.local/share"},
        FolderCase{"CacheFromItsVariable", UserFolder::cache, "/srv/cache", "/home/ana",
                   "/srv/cache"},
        FolderCase{"CacheUnderHome", UserFolder::cache, "", "/home/ana", "/home/ana/.cache"},
        FolderCase{"ConfigUnderHome", UserFolder::config, std::nullopt, "/home/ana",
                   "/home/ana/.config"},
        FolderCase{"NoHomeAtAll", UserFolder::cache, "cache", std::nullopt, std::nullopt}),
    [](const ::testing::TestParamInfo<FolderCase>& info) { return info.param.name; });

TEST(StatePaths, FromTheEnvironment) {
  const char* saved_xdg = std::getenv("XDG_CONFIG_HOME");
  // Copied into a string because the pointer from getenv may no longer be valid once setenv
  // changes the variable.
  const std::optional<std::string> restore =
      saved_xdg ? std::optional<std::string>(saved_xdg) : std::nullopt;
  ::setenv("XDG_CONFIG_HOME", "/run/test-config", 1);
  Result<std::filesystem::path> file = window_state_file_from_environment("com.brenvale.desktop");
  // The environment is shared by the whole process, so it is put back before the assertions; a
  // failing ASSERT_TRUE would leave the test early and skip it. A variable that was unset is
  // removed again, not set to "".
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
