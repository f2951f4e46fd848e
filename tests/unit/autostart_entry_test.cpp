#include "platform/posix/start/autostart_entry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brenvale::platform::posix {
namespace {

std::string name_of(const char* name) { return name; }

// Paths that a user's home or an install folder can really hold.
struct PathCase {
  const char* name;
  std::string path;
  std::string exec_value;  // as written after "Exec=" in the file
  bool through_env = false;
};

class ExecQuoting : public testing::TestWithParam<PathCase> {};

TEST_P(ExecQuoting, WritesTheEscapedForm) {
  EXPECT_EQ(autostart_exec_value(GetParam().path), GetParam().exec_value);
}

TEST_P(ExecQuoting, ReadsBackTheSamePath) {
  const auto args = parse_exec_value(GetParam().exec_value);
  ASSERT_TRUE(args.has_value());
  if (GetParam().through_env) {
    EXPECT_EQ(*args, (std::vector<std::string>{"env", GetParam().path, "--minimized"}));
  } else {
    EXPECT_EQ(*args, (std::vector<std::string>{GetParam().path, "--minimized"}));
  }
  EXPECT_EQ(autostart_entry_refusal(GetParam().path), std::nullopt);
}

TEST_P(ExecQuoting, WholeEntryStartsThisExecutable) {
  const std::string text = autostart_entry_text("Brenvale", GetParam().path);
  EXPECT_EQ(desktop_entry_value(text, "Exec"), GetParam().exec_value);
  EXPECT_TRUE(autostart_entry_starts(text, GetParam().path));
  EXPECT_FALSE(autostart_entry_starts(text, GetParam().path + "x"));
}

INSTANTIATE_TEST_SUITE_P(
    Paths, ExecQuoting,
    testing::Values(
        PathCase{"plain", "/usr/bin/brenvale-desktop", R"("/usr/bin/brenvale-desktop" --minimized)"},
        PathCase{"space", "/opt/My Apps/brenvale", R"("/opt/My Apps/brenvale" --minimized)"},
        PathCase{"double_quote", "/opt/a\"b/brenvale", R"("/opt/a\\"b/brenvale" --minimized)"},
        PathCase{"single_quote", "/home/o'neil/brenvale", R"("/home/o'neil/brenvale" --minimized)"},
        PathCase{"dollar", "/opt/$HOME/brenvale", R"("/opt/\\$HOME/brenvale" --minimized)"},
        PathCase{"percent", "/opt/100%u/brenvale", R"(env "/opt/100%%u/brenvale" --minimized)", true},
        PathCase{"backtick", "/opt/`id`/brenvale", R"("/opt/\\`id\\`/brenvale" --minimized)"},
        PathCase{"backslash", "/opt/a\\b/brenvale", R"("/opt/a\\\\b/brenvale" --minimized)"},
        PathCase{"newline", "/opt/a\nb/brenvale", R"("/opt/a\nb/brenvale" --minimized)"},
        PathCase{"shell_characters", "/opt/a;b|c&d(e)*?#~<>/brenvale",
                 R"("/opt/a;b|c&d(e)*?#~<>/brenvale" --minimized)"},
        PathCase{"utf8", "/home/zoë/Programme/brenvale", R"("/home/zoë/Programme/brenvale" --minimized)"},
        PathCase{"all_at_once", "/x y/\"'$%`\\/b", R"(env "/x y/\\"'\\$%%\\`\\\\/b" --minimized)",
                 true},
        PathCase{"equals_without_percent", "/opt/a=b/brenvale", R"("/opt/a=b/brenvale" --minimized)"}),
    [](const auto& info) { return name_of(info.param.name); });

struct RefusedCase {
  const char* name;
  std::string path;
  std::string reason;
};

class NoEntryPossible : public testing::TestWithParam<RefusedCase> {};

TEST_P(NoEntryPossible, SaysWhy) {
  EXPECT_EQ(autostart_entry_refusal(GetParam().path), GetParam().reason);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, NoEntryPossible,
    testing::Values(
        RefusedCase{"percent_and_equals", "/opt/a=100%/brenvale",
                    "launch at login cannot start a program whose path holds both \"%\" and \"=\": "
                    "/opt/a=100%/brenvale"},
        RefusedCase{"not_utf8", "/opt/caf\xE9/brenvale",
                    "launch at login needs a program path that is valid UTF-8; this one is not"}),
    [](const auto& info) { return name_of(info.param.name); });

struct MalformedCase {
  const char* name;
  std::string exec_value;
};

class MalformedExec : public testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedExec, IsRefused) { EXPECT_FALSE(parse_exec_value(GetParam().exec_value)); }

INSTANTIATE_TEST_SUITE_P(
    Values, MalformedExec,
    testing::Values(MalformedCase{"empty", ""},
                    MalformedCase{"blank", "   "},
                    MalformedCase{"unterminated_quote", R"("/opt/brenvale --minimized)"},
                    MalformedCase{"partly_quoted", R"("/opt/a"b --minimized)"},
                    MalformedCase{"unknown_quoted_escape", R"("/opt/\\a" --minimized)"},
                    MalformedCase{"lone_string_backslash", R"("/opt/\a" --minimized)"},
                    MalformedCase{"field_code", R"("/opt/brenvale" %U)"},
                    MalformedCase{"field_code_in_quotes", R"("/opt/%f")"},
                    MalformedCase{"reserved_unquoted", R"(/opt/$x/brenvale)"}),
    [](const auto& info) { return name_of(info.param.name); });

struct StateCase {
  const char* name;
  std::string text;
  bool starts;
};

class EntryState : public testing::TestWithParam<StateCase> {};

TEST_P(EntryState, TellsWhetherItStartsThisExecutable) {
  EXPECT_EQ(autostart_entry_starts(GetParam().text, "/opt/b"), GetParam().starts);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, EntryState,
    testing::Values(
        StateCase{"ours", autostart_entry_text("Brenvale", "/opt/b"), true},
        StateCase{"ours_with_spaces_around_equals",
                  "[Desktop Entry]\nType=Application\nExec = \"/opt/b\" --minimized\n", true},
        StateCase{"ours_unquoted", "[Desktop Entry]\nExec=/opt/b --minimized\n", true},
        StateCase{"hidden", autostart_entry_text("Brenvale", "/opt/b") + "Hidden=true\n", false},
        StateCase{"switched_off_in_gnome",
                  "[Desktop Entry]\nExec=/opt/b\nX-GNOME-Autostart-enabled=false\n", false},
        StateCase{"other_program", autostart_entry_text("Brenvale", "/opt/other"), false},
        StateCase{"no_exec", "[Desktop Entry]\nType=Application\nName=Brenvale\n", false},
        StateCase{"exec_in_other_group",
                  "[Desktop Entry]\nName=Brenvale\n[Desktop Action x]\nExec=/opt/b\n", false},
        StateCase{"malformed_exec", "[Desktop Entry]\nExec=\"/opt/b\n", false},
        StateCase{"not_an_entry", "binary \x01 garbage", false}),
    [](const auto& info) { return name_of(info.param.name); });

TEST(AutostartEntry, DeclaresAnApplicationStartedAtLogin) {
  const std::string text = autostart_entry_text("Brenvale", "/opt/b");
  EXPECT_EQ(text.rfind("[Desktop Entry]\n", 0), 0u);
  EXPECT_EQ(desktop_entry_value(text, "Type"), "Application");
  EXPECT_EQ(desktop_entry_value(text, "Name"), "Brenvale");
  EXPECT_EQ(desktop_entry_value(text, "X-GNOME-Autostart-enabled"), "true");
  EXPECT_EQ(desktop_entry_value(text, "Hidden"), std::nullopt);
}

struct FolderCase {
  const char* name;
  const char* xdg_config_home;
  const char* home;
  std::optional<std::string> path;
};

class EntryPath : public testing::TestWithParam<FolderCase> {};

TEST_P(EntryPath, FollowsTheBaseDirectoryRules) {
  const auto path = autostart_entry_path("Brenvale", GetParam().xdg_config_home, GetParam().home);
  EXPECT_EQ(path ? std::optional(path.value()) : std::nullopt, GetParam().path);
}

TEST(EntryPathName, IsTheProductName) {
  const auto path = autostart_entry_path("Other", "/cfg", nullptr);
  ASSERT_TRUE(path);
  EXPECT_EQ(path.value(), "/cfg/autostart/Other.desktop");
}

INSTANTIATE_TEST_SUITE_P(
    Environments, EntryPath,
    testing::Values(
        FolderCase{"config_home", "/cfg", "/home/u", "/cfg/autostart/Brenvale.desktop"},
        FolderCase{"config_home_trailing_slash", "/cfg/", "/home/u", "/cfg/autostart/Brenvale.desktop"},
        FolderCase{"unset_uses_home", nullptr, "/home/u", "/home/u/.config/autostart/Brenvale.desktop"},
        FolderCase{"empty_uses_home", "", "/home/u", "/home/u/.config/autostart/Brenvale.desktop"},
        FolderCase{"relative_uses_home", "cfg", "/home/u", "/home/u/.config/autostart/Brenvale.desktop"},
        FolderCase{"nothing_usable", "cfg", nullptr, std::nullopt}),
    [](const auto& info) { return name_of(info.param.name); });

}  // namespace
}  // namespace brenvale::platform::posix
