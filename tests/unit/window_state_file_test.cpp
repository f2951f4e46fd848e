// The window-state file on disk: its exact text, loading good and bad files, and saving
// atomically into a folder that may not exist yet.
#include "core/window/state_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/window/state.h"
#include "fake_window.h"

namespace brenvale::core {
namespace {

namespace fs = std::filesystem;
using testing::FakeWindow;

// Owns a fresh folder for the length of one test and deletes it with its contents, so tests can't
// see each other's files.
class TemporaryFolder {
 public:
  TemporaryFolder() {
    std::string pattern = (fs::path(::testing::TempDir()) / "window-state-XXXXXX").string();
    // mkdtemp replaces the X characters inside pattern itself, so pattern holds the real folder
    // name only after this call. Without a folder the test can't go on, hence the abort.
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  ~TemporaryFolder() {
    std::error_code ec;
    // ReadOnlyFolderKeepsTheOldFile takes away the write permission, and without it remove_all
    // could not delete the folder's entries. Both calls report through ec because a destructor
    // must not throw.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

void write_text(const fs::path& file, const std::string& text) {
  // Binary mode keeps the bytes as given. The stream closes when the function returns, so the text
  // is in the file before the caller goes on.
  std::ofstream out(file, std::ios::binary);
  out << text;
}

std::string read_text(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& item : fs::directory_iterator(folder)) names.push_back(item.path().filename());
  // A directory iterator gives entries in no particular order, so sorting is what makes two lists
  // comparable.
  std::sort(names.begin(), names.end());
  return names;
}

// The members are chosen to differ from one another, with a negative x, so that a swapped or
// dropped one shows. logical and position_origin stay at their defaults, which is why the
// formatted entry carries neither mark.
WindowState sample_state() {
  WindowState s;
  s.width = 1366;
  s.height = 860;
  s.x = -1200;
  s.y = 110;
  s.prev_x = 277;
  s.prev_y = 4;
  s.maximized = true;
  s.visible = true;
  s.decorated = false;
  s.fullscreen = false;
  return s;
}

// The exact text of sample_state(), down to spaces and the absent final newline. The helpers below
// cut it by its layout of one member per line with four spaces of indent, so a change here affects
// them too.
const std::string kSampleText = R"({
  "main": {
    "width": 1366,
    "height": 860,
    "x": -1200,
    "y": 110,
    "prev_x": 277,
    "prev_y": 4,
    "maximized": true,
    "visible": true,
    "decorated": false,
    "fullscreen": false
  }
})";

// A valid state text with one member's value replaced.
std::string with_member(const std::string& name, const std::string& value) {
  std::string text = kSampleText;
  // The opening quote keeps "x" from matching inside "prev_x". The name must occur in the sample,
  // since the result of find is used unchecked.
  const std::string key = "\"" + name + "\": ";
  const auto start = text.find(key) + key.size();
  // A value ends at the comma or, for the last member, at the line break. So with_member("width",
  // "-1") turns 1366 into -1 and leaves the comma, and a value that itself holds a comma can add a
  // further member.
  const auto end = text.find_first_of(",\n", start);
  return text.replace(start, end - start, value);
}

std::string without_member(const std::string& name) {
  std::string text = kSampleText;
  const auto start = text.find("    \"" + name + "\"");
  // The line goes with its comma and line break, so removing width leaves height as the first
  // member of well-formed text.
  const auto end = text.find('\n', start) + 1;
  text.erase(start, end - start);
  return text;
}

// ---- The text -------------------------------------------------------------------------------

TEST(WindowStateFile, IsPrettyPrintedWithMembersInOrder) {
  EXPECT_EQ(format_window_states({{"main", sample_state()}}), kSampleText);
}

// This version's entries carry their unit and where their position came from, after the
// members earlier versions read (which ignore them).
TEST(WindowStateFile, MarksLogicalPixelsAndTheSessionThatToldThePosition) {
  WindowState placed = sample_state();
  placed.logical = true;
  placed.position_origin = PositionOrigin::x11;
  WindowState unplaced = placed;
  unplaced.position_origin = PositionOrigin::none;
  const std::string text = format_window_states({{"a", placed}, {"b", unplaced}});
  // The line break after "x11" shows that position_on is the last member of the entry.
  EXPECT_NE(text.find("\"fullscreen\": false,\n    \"logical\": true,\n    \"position_on\": \"x11\"\n"),
            std::string::npos) << text;
  // Matching through to the closing braces proves that an entry without a position gets no
  // position_on at all, instead of an empty one.
  EXPECT_NE(text.find("\"fullscreen\": false,\n    \"logical\": true\n  }\n}"), std::string::npos)
      << text;
  const Result<WindowStateMap> parsed = parse_window_states(text);
  ASSERT_TRUE(parsed.ok()) << parsed.error().message;
  EXPECT_EQ(parsed.value(), (WindowStateMap{{"a", placed}, {"b", unplaced}}));
}

// One set of marks added to the sample entry. For a refused text, logical and origin are only
// fillers that the test doesn't look at.
struct MarkCase {
  const char* name;
  std::string extra;  // members added after "fullscreen"
  bool valid;
  bool logical;
  PositionOrigin origin;
};

class Marks : public ::testing::TestWithParam<MarkCase> {};

TEST_P(Marks, AreReadOrRefused) {
  const MarkCase& c = GetParam();
  std::string text = kSampleText;
  // The text goes in right after the last member, so a non-empty extra has to begin with its own
  // comma.
  text.insert(text.find("\"fullscreen\": false") + std::string("\"fullscreen\": false").size(),
              c.extra);
  const Result<WindowStateMap> parsed = parse_window_states(text);
  ASSERT_EQ(parsed.ok(), c.valid) << text;
  // A refused text has no value to look into, so the checks below must not run.
  if (!c.valid) return;
  EXPECT_EQ(parsed.value().at("main").logical, c.logical);
  EXPECT_EQ(parsed.value().at("main").position_origin, c.origin);
}

// position_on counts only beside a true logical; without it the origin stays unmarked, whatever
// the mark says. An unknown session name reads as no position, but a value of the wrong type
// refuses the whole text.
INSTANTIATE_TEST_SUITE_P(
    WindowStateFile, Marks,
    ::testing::Values(
        MarkCase{"earlier_version", "", true, false, PositionOrigin::unmarked},
        MarkCase{"logical_from_x11", R"(, "logical": true, "position_on": "x11")", true, true,
                 PositionOrigin::x11},
        MarkCase{"logical_without_position", R"(, "logical": true)", true, true,
                 PositionOrigin::none},
        MarkCase{"unknown_session_is_no_position", R"(, "logical": true, "position_on": "mir")",
                 true, true, PositionOrigin::none},
        MarkCase{"position_mark_of_a_physical_entry_ignored", R"(, "position_on": "x11")", true,
                 false, PositionOrigin::unmarked},
        MarkCase{"logical_false_is_physical", R"(, "logical": false)", true, false,
                 PositionOrigin::unmarked},
        MarkCase{"logical_not_a_boolean", R"(, "logical": 1)", false, false,
                 PositionOrigin::unmarked},
        MarkCase{"position_on_not_a_string", R"(, "logical": true, "position_on": 11)", false,
                 false, PositionOrigin::unmarked}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WindowStateFile, EmptyMapIsAnEmptyObject) {
  EXPECT_EQ(format_window_states({}), "{}");
}

TEST(WindowStateFile, RoundTripsEveryWindow) {
  WindowState other;
  other.width = 4294967295u;
  // Written as a subtraction because 2147483648 doesn't fit an int, so the lowest value can't be
  // written directly as an int literal.
  other.x = -2147483647 - 1;
  other.y = 2147483647;
  const WindowStateMap states{{"main", sample_state()}, {"other", other}};
  Result<WindowStateMap> parsed = parse_window_states(format_window_states(states));
  ASSERT_TRUE(parsed.ok()) << parsed.error().message;
  EXPECT_EQ(parsed.value(), states);
}

// ---- Loading --------------------------------------------------------------------------------

struct LoadCase {
  std::string name;
  // Puts the file, or whatever stands in its place, at the given path. It may also do nothing, as
  // for the missing file.
  std::function<void(const fs::path& file)> prepare;
  bool valid;
};

// The returned function keeps its own copy of the contents, because it runs long after the
// argument is gone.
std::function<void(const fs::path&)> text(const std::string& contents) {
  return [contents](const fs::path& file) { write_text(file, contents); };
}

std::vector<LoadCase> load_cases() {
  const std::string big_padding(kWindowStateFileMaxBytes, ' ');
  // The sizes decide only by length, as trailing spaces are legal JSON: the "JustUnder" text is
  // padded to exactly the limit and still loads. Numbers are tried on both sides of their range,
  // such as 4294967295 and 4294967296 for width. substr(12) drops the outer brace and the "main"
  // key, so the text with one bad entry is well-formed JSON and fails for the width of -5 alone.
  return {
      {"Valid", text(kSampleText), true},
      {"EmptyObject", text("{}"), true},
      {"UnknownMemberIgnored", text(with_member("fullscreen", "false, \"opacity\": 3")), true},
      {"LargestNumbers", text(with_member("width", "4294967295")), true},
      {"SmallestSigned", text(with_member("x", "-2147483648")), true},
      {"LargestSigned", text(with_member("prev_y", "2147483647")), true},
      {"JustUnderTheReadLimit",
       text(kSampleText + std::string(kWindowStateFileMaxBytes - kSampleText.size(), ' ')), true},
      {"Missing", [](const fs::path&) {}, false},
      {"Empty", text(""), false},
      {"Whitespace", text(" \n\t "), false},
      {"NotJson", text("main: width=1366"), false},
      {"Truncated", text(kSampleText.substr(0, kSampleText.size() / 2)), false},
      {"TruncatedBeforeLastBrace", text(kSampleText.substr(0, kSampleText.size() - 1)), false},
      {"TrailingGarbage", text(kSampleText + "x"), false},
      {"TopLevelArray", text("[" + kSampleText + "]"), false},
      {"TopLevelString", text("\"main\""), false},
      {"TopLevelNull", text("null"), false},
      {"EntryNotAnObject", text(R"({"main": [1366, 860]})"), false},
      {"EntryNull", text(R"({"main": null})"), false},
      {"WidthAsString", text(with_member("width", "\"1366\"")), false},
      {"WidthNegative", text(with_member("width", "-1")), false},
      {"WidthFraction", text(with_member("width", "1366.5")), false},
      {"WidthWrittenAsFloat", text(with_member("width", "1366.0")), false},
      {"WidthAboveU32", text(with_member("width", "4294967296")), false},
      {"HeightAboveU32", text(with_member("height", "18446744073709551615")), false},
      {"XAboveI32", text(with_member("x", "2147483648")), false},
      {"XBelowI32", text(with_member("x", "-2147483649")), false},
      {"PrevXAboveI32", text(with_member("prev_x", "9223372036854775807")), false},
      {"PrevYBelowI64", text(with_member("prev_y", "-99999999999999999999")), false},
      {"BeyondEveryInteger", text(with_member("y", "123456789012345678901234567890")), false},
      {"Exponent", text(with_member("y", "1e400")), false},
      {"MaximizedAsNumber", text(with_member("maximized", "1")), false},
      {"VisibleAsString", text(with_member("visible", "\"true\"")), false},
      {"DecoratedNull", text(with_member("decorated", "null")), false},
      {"MissingWidth", text(without_member("width")), false},
      {"MissingPrevY", text(without_member("prev_y")), false},
      {"MissingFullscreen", text(without_member("fullscreen")), false},
      {"OneBadEntryAmongGoodOnes",
       text(R"({"other": {"width": -5}, "main": )" + kSampleText.substr(12)), false},
      {"OverTheReadLimit", text(kSampleText + big_padding), false},
      {"DeeplyNested", text(std::string(200000, '[') +
                             std::string(200000, ']')),
       false},
      {"DirectoryInPlace", [](const fs::path& file) { fs::create_directory(file); }, false},
      {"DanglingLink",
       [](const fs::path& file) { fs::create_symlink(file.parent_path() / "nowhere", file); },
       false},
  };
}

TEST(WindowStateFile, Loading) {
  for (const LoadCase& c : load_cases()) {
    SCOPED_TRACE(c.name);
    // A new folder for each case, since some cases leave a directory or a link at the path.
    TemporaryFolder folder;
    const fs::path file = folder.path() / ".window-state.json";
    c.prepare(file);

    Result<WindowStateMap> read = read_window_state_file(file);
    // The same file goes through both readers: one returns the error, the other turns a failure
    // into an empty map. One bad entry therefore costs the good ones too.
    const WindowStateMap loaded = load_window_states(file);

    EXPECT_EQ(read.ok(), c.valid) << (read.ok() ? "" : read.error().message);
    if (c.valid) {
      EXPECT_EQ(loaded, read.value());
    } else {
      EXPECT_EQ(loaded, WindowStateMap{});
    }
  }
}

// The Loading test compares the two readers only with each other; this one ties the loaded values
// to known ones.
TEST(WindowStateFile, LoadingKeepsTheValues) {
  TemporaryFolder folder;
  const fs::path file = folder.path() / ".window-state.json";
  write_text(file, kSampleText);
  EXPECT_EQ(load_window_states(file), (WindowStateMap{{"main", sample_state()}}));
}

TEST(WindowStateFile, UnreadableFileLoadsEmpty) {
  // Permission bits don't stop root from reading, so the test would fail there for no fault of the
  // loader.
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  TemporaryFolder folder;
  const fs::path file = folder.path() / ".window-state.json";
  write_text(file, kSampleText);
  fs::permissions(file, fs::perms::none);
  EXPECT_EQ(load_window_states(file), WindowStateMap{});
}

// ---- Saving ---------------------------------------------------------------------------------

TEST(WindowStateSave, CreatesMissingFoldersAndWritesTheFile) {
  TemporaryFolder folder;
  // Two levels are missing, so the save has to create a parent as well as the folder itself.
  const fs::path app = folder.path() / "config" / "com.brenvale.desktop";
  const fs::path file = app / ".window-state.json";
  WindowStateStore store({{"main", sample_state()}});

  Result<void> saved = store.save(file, {});

  ASSERT_TRUE(saved.ok()) << saved.error().message;
  EXPECT_EQ(read_text(file), kSampleText);
  // The created folder is open to its owner alone, with no group or other bits.
  EXPECT_EQ(fs::status(app).permissions() & fs::perms::all, fs::perms::owner_all);
  // A single name shows that no temporary file stays behind after a successful save.
  EXPECT_EQ(names_in(app), std::vector<std::string>{".window-state.json"});
}

TEST(WindowStateSave, RefreshesOpenWindowsWithAnEntryFirst) {
  TemporaryFolder folder;
  const fs::path file = folder.path() / ".window-state.json";
  WindowState before = sample_state();
  before.maximized = false;
  WindowStateStore store({{"main", before}});
  FakeWindow main_window;
  main_window.size = {1500, 900};
  main_window.position = {30, 40};
  FakeWindow unknown_window;
  // Only main has an entry. The second window must not gain one merely by being open during the
  // save.
  const OpenWindow open[] = {{"main", &main_window}, {"unknown", &unknown_window}};

  ASSERT_TRUE(store.save(file, open).ok());

  // Starting from the old entry shows what the save leaves alone: prev_x and prev_y stay 277 and 4
  // although the position changes from -1200,110 to 30,40.
  WindowState expected = before;
  expected.width = 1500;
  expected.height = 900;
  expected.x = 30;
  expected.y = 40;
  expected.decorated = true;
  // An earlier version's entry is written in this version's form, at the window's scale (1).
  expected.logical = true;
  expected.position_origin = PositionOrigin::x11;
  EXPECT_EQ(load_window_states(file), (WindowStateMap{{"main", expected}}));
}

TEST(WindowStateSave, ReplacesTheOldFile) {
  TemporaryFolder folder;
  const fs::path file = folder.path() / ".window-state.json";
  // The old content is longer than the new text, so writing over it in place without truncating
  // would leave a tail of x. It also isn't JSON, so saving can't depend on reading the old file.
  write_text(file, std::string(5000, 'x'));
  WindowStateStore store({{"main", sample_state()}});
  ASSERT_TRUE(store.save(file, {}).ok());
  EXPECT_EQ(read_text(file), kSampleText);
  EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{".window-state.json"});
}

TEST(WindowStateSave, AnEmptyStoreWritesAnEmptyObject) {
  TemporaryFolder folder;
  const fs::path file = folder.path() / ".window-state.json";
  WindowStateStore store;
  ASSERT_TRUE(store.save(file, {}).ok());
  EXPECT_EQ(read_text(file), "{}");
}

TEST(WindowStateSave, FailuresAreReturnedAndLeaveNoTemporaryFile) {
  struct Case {
    std::string name;
    std::function<fs::path(const fs::path& folder)> prepare;  // gives the file to save to
  };
  const std::vector<Case> cases{
      {"DirectoryInPlaceOfTheFile",
       [](const fs::path& folder) {
         fs::create_directory(folder / ".window-state.json");
         // The directory holds a file, so it can't be replaced as an empty one might be.
         write_text(folder / ".window-state.json" / "keep", "kept");
         return folder / ".window-state.json";
       }},
      {"FileInPlaceOfTheFolder",
       [](const fs::path& folder) {
         // A plain file stands where the parent folder should be, so the folder can't be created.
         write_text(folder / "com.brenvale.desktop", "kept");
         return folder / "com.brenvale.desktop" / ".window-state.json";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TemporaryFolder folder;
    const fs::path file = c.prepare(folder.path());
    // Taken after the obstacle is set up, so that the later comparison finds only what the save
    // itself added or removed.
    const std::vector<std::string> before = names_in(folder.path());
    WindowStateStore store({{"main", sample_state()}});

    Result<void> saved = store.save(file, {});

    EXPECT_FALSE(saved.ok());
    EXPECT_EQ(names_in(folder.path()), before);
  }
}

TEST(WindowStateSave, ReadOnlyFolderKeepsTheOldFile) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into every folder";
  TemporaryFolder folder;
  const fs::path file = folder.path() / ".window-state.json";
  write_text(file, kSampleText);
  // Read and execute still allow listing and opening, but no name can be created or replaced in
  // the folder. This has to come after the file is written.
  fs::permissions(folder.path(), fs::perms::owner_read | fs::perms::owner_exec);
  // This state differs from the one in the file, so unchanged text proves that nothing was
  // written.
  WindowStateStore store({{"main", WindowState{}}});
  EXPECT_FALSE(store.save(file, {}).ok());
  EXPECT_EQ(read_text(file), kSampleText);
}

TEST(WindowStateSave, SavedFileLoadsIntoTheSameStore) {
  TemporaryFolder folder;
  const fs::path file = folder.path() / "a" / "b" / ".window-state.json";
  const WindowStateMap states{{"main", sample_state()}};
  WindowStateStore first(states);
  ASSERT_TRUE(first.save(file, {}).ok());
  // Goes the way of a real restart: the second store knows only what the first one put on disk.
  WindowStateStore second(load_window_states(file));
  EXPECT_EQ(second.states(), states);
}

}  // namespace
}  // namespace brenvale::core
