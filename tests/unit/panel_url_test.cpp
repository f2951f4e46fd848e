/*
 * Checks how a raw setting becomes the panel's address: white space is trimmed from both ends,
 * then trailing slashes are removed, and the default steps in when nothing is left or the bytes
 * are not valid UTF-8. The table feeds panel_url_from directly and needs no environment. The
 * fixture at the end goes through resolve_panel_url and the real environment variable, which the
 * whole process shares, so it clears the variable after each test.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "config/panel_url.h"

namespace brenvale::config {
namespace {

constexpr std::string_view kDefault = "https://app.brenvale.com";

struct PanelUrlCase {
  const char* name;
  // std::nullopt stands for a variable that is not set, as opposed to one set to an empty text.
  std::optional<std::string_view> raw;
  const char* expected;
};

class PanelUrlFrom : public ::testing::TestWithParam<PanelUrlCase> {};

TEST_P(PanelUrlFrom, TrimsWhiteSpaceThenTrailingSlashes) {
  const PanelUrlCase& c = GetParam();
  EXPECT_EQ(panel_url_from(c.raw, kDefault), c.expected);
}

using namespace std::string_view_literals;

// Each trim runs once, in that order. " / / " first becomes "/ /", then loses its last slash and
// ends as "/ ", whose blank is not trimmed again. Unicode white space goes too, but U+200B and
// U+FEFF stay because Unicode does not class them as white space. One malformed sequence discards
// the whole value, not just the bad bytes.
INSTANTIATE_TEST_SUITE_P(
    Values, PanelUrlFrom,
    ::testing::Values(
        PanelUrlCase{"Unset", std::nullopt, "https://app.brenvale.com"},
        PanelUrlCase{"DevOrigin", "http://localhost:5173", "http://localhost:5173"},
        PanelUrlCase{"BlanksAndSlashes", "  http://localhost:5173//  ", "http://localhost:5173"},
        PanelUrlCase{"SpaceBeforeSlashStays", "http://localhost:5173 /", "http://localhost:5173 "},
        PanelUrlCase{"Empty", "", "https://app.brenvale.com"},
        PanelUrlCase{"SpacesOnly", "   ", "https://app.brenvale.com"},
        PanelUrlCase{"SlashesOnly", "///", "https://app.brenvale.com"},
        PanelUrlCase{"WhiteSpaceAndSlashesOnly", " \t/// \n", "https://app.brenvale.com"},
        PanelUrlCase{"BlankBetweenSlashesStays", " / / ", "/ "},
        PanelUrlCase{"PathWithTrailingSlash", "https://panel.example/app/", "https://panel.example/app"},
        PanelUrlCase{"NotAUrl", "not a url", "not a url"},
        PanelUrlCase{"AsciiControlWhiteSpace", "\t\v\f\r\nhttps://a.example\n", "https://a.example"},
        PanelUrlCase{"NoBreakSpace", "\u00A0https://a.example/\u00A0", "https://a.example"},
        PanelUrlCase{"IdeographicSpace", "\u3000https://a.example\u3000", "https://a.example"},
        PanelUrlCase{"EmSpaceAndNextLine", "\u2003\u0085https://a.example\u2029", "https://a.example"},
        PanelUrlCase{"NarrowNoBreakAndOgham", "\u202F\u1680https://a.example\u205F", "https://a.example"},
        PanelUrlCase{"LineSeparatorOnly", "\u2028", "https://app.brenvale.com"},
        PanelUrlCase{"ZeroWidthSpaceIsNotWhiteSpace", "\u200Bhttps://a.example", "\u200Bhttps://a.example"},
        PanelUrlCase{"ByteOrderMarkIsNotWhiteSpace", "https://a.example\uFEFF", "https://a.example\uFEFF"},
        PanelUrlCase{"InnerWhiteSpaceStays", "https://a.example/a b", "https://a.example/a b"},
        PanelUrlCase{"InvalidUtf8", "https://a.example/\xFF"sv, "https://app.brenvale.com"},
        PanelUrlCase{"OverlongUtf8", "\xC0\xAFhttps://a.example"sv, "https://app.brenvale.com"},
        PanelUrlCase{"EncodedSurrogate", "https://a.example/\xED\xA0\x80"sv, "https://app.brenvale.com"},
        PanelUrlCase{"TruncatedUtf8", "https://a.example/\xE2\x80"sv, "https://app.brenvale.com"}),
    [](const auto& info) { return std::string(info.param.name); });

// resolve_panel_url reads the variable anew on every call.
class ResolvePanelUrl : public ::testing::Test {
 protected:
  // Runs even after a failed assertion, so no value leaks into the next test.
  void TearDown() override { unsetenv(std::string(kPanelUrlVariable).c_str()); }
  // The final 1 makes setenv overwrite; with 0 the second call in the test would leave the first
  // address in place.
  void set(const char* value) { setenv(std::string(kPanelUrlVariable).c_str(), value, 1); }
};

TEST_F(ResolvePanelUrl, FollowsTheEnvironmentVariableOnEveryCall) {
  // The shell that runs the tests may have set the variable already.
  unsetenv(std::string(kPanelUrlVariable).c_str());
  EXPECT_EQ(resolve_panel_url(kDefault), kDefault);
  set(" http://127.0.0.1:5173/ ");
  EXPECT_EQ(resolve_panel_url(kDefault), "http://127.0.0.1:5173");
  set("https://other.example");
  EXPECT_EQ(resolve_panel_url(kDefault), "https://other.example");
  set("");
  EXPECT_EQ(resolve_panel_url(kDefault), kDefault);
}

}  // namespace
}  // namespace brenvale::config
