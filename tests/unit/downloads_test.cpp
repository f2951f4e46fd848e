/*
 * Checks the decisions taken around a download: which name and folder it gets, whether one that
 * starts without a frame's response may go on, when the user is told of it, when a short disk
 * stops it, and how failure and progress are put into words and numbers. Home folder, elapsed time
 * and disk sizes are passed in as plain arguments, so a row can state an edge value directly. The
 * larger groups are tables: each row is handed to the body of its parameterised suite and runs as
 * a test of its own. No test relies on another having run before it.
 */
#include <gtest/gtest.h>

#include "core/downloads/download_name.h"
#include "core/downloads/downloads.h"

namespace brenvale::core {
namespace {

struct NameCase {
  // Becomes the last part of the test's name, so GoogleTest needs it to be unique within its table
  // and free of spaces and punctuation.
  const char* name;
  std::string suggested;
  std::string safe;
};

class SafeDownloadName : public ::testing::TestWithParam<NameCase> {};

TEST_P(SafeDownloadName, MakesOneHarmlessFileName) {
  EXPECT_EQ(safe_download_name(GetParam().suggested), GetParam().safe);
}

// Separators turn into underscores, while dots and spaces go only from the two ends:
// "../../.bashrc" loses its first two dots and keeps the inner ones, giving "_.._.bashrc". Control
// characters vanish, but a broken UTF-8 byte becomes U+FFFD. If nothing is left, the name is
// "download". Length is held to 200 bytes, not characters: 196 letters plus ".pdf" fill it, and
// 199 letters plus the two-byte "ü" would make 201, so the whole character is dropped. Some
// literals are split because a hex escape would otherwise swallow a following "b".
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
  // Zero stands for the first try and leaves the name as it is.
  EXPECT_EQ(numbered_name("report.pdf", 0), "report.pdf");
  EXPECT_EQ(numbered_name("report.pdf", 1), "report (1).pdf");
  EXPECT_EQ(numbered_name("report.pdf", 12), "report (12).pdf");
  EXPECT_EQ(numbered_name("notes", 2), "notes (2)");
  // Only the last dot starts the extension, so the number lands between "tar" and "gz".
  EXPECT_EQ(numbered_name("archive.tar.gz", 1), "archive.tar (1).gz");
}

struct FolderCase {
  const char* name;
  // Unset and empty are separate inputs, though both lead to the fallback under home.
  std::optional<std::string_view> xdg;
  const char* home;
  const char* folder;
};

class DownloadFolder : public ::testing::TestWithParam<FolderCase> {};

TEST_P(DownloadFolder, NeverTheHomeFolderItself) {
  const FolderCase& c = GetParam();
  // Paths are compared element by element, and a trailing slash counts as an extra empty element,
  // so the result has to come back without one.
  EXPECT_EQ(download_folder(c.xdg, c.home), std::filesystem::path(c.folder));
}

// An absolute folder is taken as given, even outside home. Unset, empty, relative, the root, or
// home itself in any of the spellings here falls back to Downloads under home; "/home/ada/./"
// shows that the path must be normalised before it is compared with home.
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

// The address pattern covers port 5173, the panel's own origin in the test below; nothing here
// matches ports 5174 or 40000.
config::AllowList allow_list() {
  config::AllowList list;
  list.commands["desktop_info"] = {{true, "", "main"}, {false, "http://127.0.0.1:5173/*", "main"}};
  return list;
}

struct DownloadCase {
  const char* name;
  const char* url;
  Askers askers;
  bool allowed;
};

class DirectDownload : public ::testing::TestWithParam<DownloadCase> {};

// The engine starts these without a frame's response to decide on: a link's download
// attribute, which it honours only on the page's own origin, or a blob: or data: address.
TEST_P(DirectDownload, OnlyThePanelsOwn) {
  // Built once, on first use, and then shared unchanged by the rows.
  static const config::AllowList list = allow_list();
  static const std::vector<std::string> sign_in = {"http://127.0.0.1:5174"};
  const PagePlaces places("http://127.0.0.1:5173", list, sign_in);
  const DownloadCase& c = GetParam();
  EXPECT_EQ(direct_download_allowed(c.url, places, c.askers), c.allowed);
}

// For http and blob addresses the origin decides: the panel's are allowed even with strangers in
// the page, and others are refused even when the asker is the panel's own. A data: address carries
// no origin, so there the askers decide, and unknown counts as a refusal. The sign-in origin is
// known to the places but still may not start a download.
INSTANTIATE_TEST_SUITE_P(
    Cases, DirectDownload,
    ::testing::Values(
        DownloadCase{"PanelLink", "http://127.0.0.1:5173/files/a.txt", Askers::strangers, true},
        DownloadCase{"PanelBlob", "blob:http://127.0.0.1:5173/6f1c", Askers::strangers, true},
        DownloadCase{"PanelData", "data:text/plain,hi", Askers::own, true},
        DownloadCase{"DataWithAStrangerInThePage", "data:text/plain,hi", Askers::strangers, false},
        DownloadCase{"DataWhenThePageIsUnknown", "data:text/plain,hi", Askers::unknown, false},
        DownloadCase{"StrangersLink", "http://127.0.0.1:40000/a.txt", Askers::own, false},
        DownloadCase{"StrangersBlob", "blob:http://127.0.0.1:40000/6f1c", Askers::own, false},
        DownloadCase{"SignInPage", "http://127.0.0.1:5174/a.txt", Askers::own, false},
        DownloadCase{"FileUrl", "file:///etc/passwd", Askers::own, false},
        DownloadCase{"NotAnAddress", "junk", Askers::own, false}),
    [](const auto& info) { return info.param.name; });

TEST(RunningDownload, ToldAfterAFewSecondsOrManyBytes) {
  using namespace std::chrono_literals;
  // Just under both limits: 2.9 seconds and 10 MiB together are not yet enough.
  EXPECT_FALSE(deserves_running_notice(2900ms, 10 * 1024 * 1024));
  // Either limit is enough by itself, and reaching it exactly counts.
  EXPECT_TRUE(deserves_running_notice(kRunningNoticeAfter, 0));
  EXPECT_TRUE(deserves_running_notice(100ms, kRunningNoticeAfterBytes));
}

TEST(FreeSpaceFloor, FivePercentAndNeverMoreThanTwoGibibytes) {
  // The 64-bit type matters: 500 GiB in bytes does not fit in 32 bits.
  constexpr std::uint64_t MiB = 1024 * 1024, GiB = 1024 * MiB;
  EXPECT_EQ(free_space_floor(64 * MiB), 64 * MiB / 20);
  // A twentieth of 20 GiB is exactly 1 GiB; a twentieth of 500 GiB would be 25 GiB, so the 2 GiB
  // cap applies.
  EXPECT_EQ(free_space_floor(20 * GiB), GiB);
  EXPECT_EQ(free_space_floor(500 * GiB), 2 * GiB);
  // 64 MiB file system: the floor is 3.2 MiB, and 8 MiB may still be on their way.
  EXPECT_FALSE(would_fill_disk(12 * MiB, 64 * MiB, 0));
  // 3.2 + 8 = 11.2 MiB must be free, so 12 passes and 11 does not.
  EXPECT_TRUE(would_fill_disk(11 * MiB, 64 * MiB, 0));
  // The third argument is added to both reserves: 30 + 8 + 3.2 = 41.2 MiB, more than the 40 that
  // are free.
  EXPECT_TRUE(would_fill_disk(40 * MiB, 64 * MiB, 30 * MiB));
  EXPECT_FALSE(would_fill_disk(400 * GiB, 500 * GiB, 100 * GiB));
}

TEST(DownloadFailureText, NamesTheFileAndSaysWhy) {
  EXPECT_EQ(download_failure_text("notes.txt", DownloadFailure::partial_not_made, "Permission denied"),
            "notes.txt\nThe file could not be made in the download folder: Permission denied.");
  EXPECT_EQ(download_failure_text("big.iso", DownloadFailure::disk_nearly_full, "11 MiB free"),
            "big.iso\nStopped: the disk is nearly full: 11 MiB free.");
  // An empty name is shown as "download", and an empty detail leaves out the colon as well.
  EXPECT_EQ(download_failure_text("", DownloadFailure::network, ""),
            "download\nThe connection broke off.");
}

TEST(DownloadProgress, SharesWhereSizesAreKnown) {
  EXPECT_EQ(download_progress({}), std::nullopt);
  // A size of 0 means unknown, so there is no share to give, which is different from a share of
  // zero.
  EXPECT_EQ(download_progress({{"a", 10, 0}}), std::nullopt);
  // The entry without a size is left out altogether: 100 of 200 bytes gives 0.5, whereas counting
  // its 5 bytes would give 0.525.
  EXPECT_DOUBLE_EQ(*download_progress({{"a", 25, 100}, {"b", 75, 100}, {"c", 5, 0}}), 0.5);
  // More bytes than announced are capped at a full share.
  EXPECT_DOUBLE_EQ(*download_progress({{"a", 150, 100}}), 1.0);
}

}  // namespace
}  // namespace brenvale::core
