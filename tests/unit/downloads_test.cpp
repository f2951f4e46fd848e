#include <gtest/gtest.h>

#include "core/download_name.h"
#include "core/downloads.h"
#include "core/tray_with_downloads.h"

namespace brenvale::core {
namespace {

struct NameCase {
  const char* name;
  std::string suggested;
  std::string safe;
};

class SafeDownloadName : public ::testing::TestWithParam<NameCase> {};

TEST_P(SafeDownloadName, MakesOneHarmlessFileName) {
  EXPECT_EQ(safe_download_name(GetParam().suggested), GetParam().safe);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SafeDownloadName,
    ::testing::Values(
        NameCase{"Plain", "report.pdf", "report.pdf"},
        NameCase{"Unicode", "Bericht für März.pdf", "Bericht für März.pdf"},
        NameCase{"ParentFolders", "../../.bashrc", "_.._.bashrc"},
        NameCase{"AbsolutePath", "/etc/passwd", "_etc_passwd"},
        NameCase{"Backslashes", "..\\..\\x.exe", "_.._x.exe"},
        NameCase{"LeadingDots", "...hidden", "hidden"},
        NameCase{"LeadingSpacesAndDots", " . .profile", "profile"},
        NameCase{"TrailingDotsAndSpaces", "notes.txt. . ", "notes.txt"},
        NameCase{"ControlCharacters", std::string("a\nb\tc\x7f\x01.txt"), "abc.txt"},
        NameCase{"C1Control", "a\xc2\x85" "b.txt", "ab.txt"},
        NameCase{"LineSeparator", "a\xe2\x80\xa8" "b", "ab"},
        NameCase{"InvalidUtf8", "a\xff" "b.txt", "a\xef\xbf\xbd" "b.txt"},
        NameCase{"Empty", "", "download"},
        NameCase{"OnlyDots", "..", "download"},
        NameCase{"OnlyControl", std::string("\x01\x02"), "download"},
        NameCase{"DotDotSlash", "../", "_"},
        NameCase{"LongKeepsExtension", std::string(300, 'a') + ".pdf", std::string(196, 'a') + ".pdf"},
        NameCase{"LongCutsAtCharacter", std::string(199, 'a') + "ü", std::string(199, 'a')}),
    [](const auto& info) { return info.param.name; });

TEST(NumberedName, NumbersBeforeTheExtension) {
  EXPECT_EQ(numbered_name("report.pdf", 0), "report.pdf");
  EXPECT_EQ(numbered_name("report.pdf", 1), "report (1).pdf");
  EXPECT_EQ(numbered_name("report.pdf", 12), "report (12).pdf");
  EXPECT_EQ(numbered_name("notes", 2), "notes (2)");
  EXPECT_EQ(numbered_name("archive.tar.gz", 1), "archive.tar (1).gz");
}

struct FolderCase {
  const char* name;
  std::optional<std::string_view> xdg;
  const char* home;
  const char* folder;
};

class DownloadFolder : public ::testing::TestWithParam<FolderCase> {};

TEST_P(DownloadFolder, NeverTheHomeFolderItself) {
  const FolderCase& c = GetParam();
  EXPECT_EQ(download_folder(c.xdg, c.home), std::filesystem::path(c.folder));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DownloadFolder,
    ::testing::Values(
        FolderCase{"Set", "/home/ada/Downloads", "/home/ada", "/home/ada/Downloads"},
        FolderCase{"Elsewhere", "/data/in", "/home/ada", "/data/in"},
        FolderCase{"TrailingSlash", "/home/ada/Fetched/", "/home/ada", "/home/ada/Fetched"},
        FolderCase{"Unset", std::nullopt, "/home/ada", "/home/ada/Downloads"},
        FolderCase{"Empty", "", "/home/ada", "/home/ada/Downloads"},
        FolderCase{"Home", "/home/ada", "/home/ada", "/home/ada/Downloads"},
        FolderCase{"HomeWithSlash", "/home/ada/", "/home/ada", "/home/ada/Downloads"},
        FolderCase{"HomeSpelledOtherwise", "/home/ada/./", "/home/ada", "/home/ada/Downloads"},
        FolderCase{"Relative", "Downloads", "/home/ada", "/home/ada/Downloads"},
        FolderCase{"Root", "/", "/home/ada", "/home/ada/Downloads"}),
    [](const auto& info) { return info.param.name; });

config::AllowList allow_list() {
  config::AllowList list;
  list.commands["desktop_info"] = {{true, "", "main"}, {false, "http://127.0.0.1:5173/*", "main"}};
  return list;
}

struct DownloadCase {
  const char* name;
  const char* url;
  std::optional<std::string> referer;
  bool allowed;
};

class DownloadAllowed : public ::testing::TestWithParam<DownloadCase> {};

TEST_P(DownloadAllowed, OnlyFromPanelPages) {
  static const config::AllowList list = allow_list();
  static const std::vector<std::string> sign_in = {"http://127.0.0.1:5174"};
  const PagePlaces places("http://127.0.0.1:5173", list, sign_in);
  const DownloadCase& c = GetParam();
  EXPECT_EQ(download_allowed({c.url, c.referer}, places), c.allowed);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DownloadAllowed,
    ::testing::Values(
        DownloadCase{"PanelLink", "http://127.0.0.1:5173/files/a.txt", "http://127.0.0.1:5173/", true},
        DownloadCase{"PanelLinkToOtherHost", "https://files.example/a.txt", "http://127.0.0.1:5173/", true},
        DownloadCase{"PanelBlob", "blob:http://127.0.0.1:5173/6f1c", std::nullopt, true},
        DownloadCase{"CrossOriginFrame", "http://127.0.0.1:40000/a.txt", "http://127.0.0.1:40000/frame.html", false},
        DownloadCase{"CrossOriginFrameAskingThePanel", "http://127.0.0.1:5173/a.txt", "http://127.0.0.1:40000/x", false},
        DownloadCase{"CrossOriginBlob", "blob:http://127.0.0.1:40000/6f1c", std::nullopt, false},
        DownloadCase{"SignInPage", "http://127.0.0.1:5174/a.txt", "http://127.0.0.1:5174/login", false},
        DownloadCase{"NoReferer", "http://127.0.0.1:5173/a.txt", std::nullopt, false},
        DownloadCase{"RefererNotAUrl", "http://127.0.0.1:5173/a.txt", "junk", false},
        DownloadCase{"DataUrl", "data:text/plain,hi", "http://127.0.0.1:5173/", false},
        DownloadCase{"FileUrl", "file:///etc/passwd", "http://127.0.0.1:5173/", false}),
    [](const auto& info) { return info.param.name; });

TEST(DownloadProgress, SharesAndTooltip) {
  EXPECT_EQ(download_progress({}), std::nullopt);
  EXPECT_EQ(download_progress({{"a", 10, 0}}), std::nullopt);
  EXPECT_DOUBLE_EQ(*download_progress({{"a", 25, 100}, {"b", 75, 100}, {"c", 5, 0}}), 0.5);
  EXPECT_DOUBLE_EQ(*download_progress({{"a", 150, 100}}), 1.0);

  EXPECT_EQ(tooltip_with_downloads("Brenvale", {}), "Brenvale");
  EXPECT_EQ(tooltip_with_downloads("Brenvale", {{"report.pdf", 459, 1000}}),
            "Brenvale\nDownloading report.pdf (45%)");
  EXPECT_EQ(tooltip_with_downloads("Brenvale \u2014 2 new notifications", {{"a", 1, 0}, {"b", 1, 0}}),
            "Brenvale \u2014 2 new notifications\nDownloading 2 files");
}

class RecordingTray final : public Tray {
 public:
  void set_tooltip(std::string text) override { tooltips.push_back(std::move(text)); }
  void set_autostart_checked(bool checked) override { marks.push_back(checked); }
  bool has_host() const override { return true; }
  std::vector<std::string> tooltips;
  std::vector<bool> marks;
};

TEST(TrayWithDownloads, KeepsTheUnreadTextAboveTheDownloadLine) {
  RecordingTray tray;
  TrayWithDownloads shown(tray, "Brenvale");
  shown.set_downloads({{"a.pdf", 1, 4}});
  shown.set_tooltip("Brenvale \u2014 3 new notifications");
  shown.set_downloads({});
  shown.set_autostart_checked(true);
  EXPECT_EQ(tray.tooltips, (std::vector<std::string>{
                               "Brenvale\nDownloading a.pdf (25%)",
                               "Brenvale \u2014 3 new notifications\nDownloading a.pdf (25%)",
                               "Brenvale \u2014 3 new notifications"}));
  EXPECT_EQ(tray.marks, std::vector<bool>{true});
  EXPECT_TRUE(shown.has_host());
}

}  // namespace
}  // namespace brenvale::core
