/*
 * Checks URL parsing, percent decoding and the origin patterns that URLs are matched against. The
 * parsing tables compare the normalised origin, so different spellings of one address must come
 * out the same, and malformed text must give no URL at all. A separate test looks at the
 * individual parts. The pattern tests then check which patterns are accepted, and that pattern and
 * URL are both normalised before they are compared.
 */
#include <gtest/gtest.h>

#include "config/url.h"
#include "config/url_pattern.h"

namespace brenvale::config {
namespace {

struct ParseCase {
  const char* name;
  const char* input;
  const char* origin;  // nullptr: the text is no URL
};

class UrlParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(UrlParse, GivesTheOriginAWebBrowserWould) {
  const ParseCase& c = GetParam();
  auto url = parse_url(c.input);
  // A null origin means parsing must fail, which is not the same as the origin text "null"
  // expected for URLs such as data: ones. The return keeps these rows away from the assertions
  // below, which need a URL.
  if (!c.origin) {
    EXPECT_FALSE(url.has_value()) << url->origin();
    return;
  }
  ASSERT_TRUE(url.has_value());
  EXPECT_EQ(url->origin(), c.origin);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, UrlParse,
    ::testing::Values(
        ParseCase{"Plain", "https://app.brenvale.com", "https://app.brenvale.com"},
        ParseCase{"SchemeAndHostCaseFolded", "HTTPS://App.Brenvale.Com/Path", "https://app.brenvale.com"},
        ParseCase{"DefaultPortDropped", "http://example.com:80/", "http://example.com"},
        ParseCase{"DefaultPortOfOtherSchemeKept", "http://example.com:443", "http://example.com:443"},
        ParseCase{"PortLeadingZeros", "http://example.com:0080", "http://example.com"},
        ParseCase{"EmptyPort", "http://example.com:/", "http://example.com"},
        ParseCase{"Userinfo", "https://a:b@example.com", "https://example.com"},
        ParseCase{"LastAtWins", "https://a@b@example.com", "https://example.com"},
        ParseCase{"BackslashesAsSlashes", "https:\\\\example.com\\x", "https://example.com"},
        ParseCase{"MissingSlashes", "https:example.com", "https://example.com"},
        ParseCase{"SurroundingBlanksAndInnerTab", "  https://exa\tmple.com  ", "https://example.com"},
        ParseCase{"TrailingDotKept", "https://example.com.", "https://example.com."},
        ParseCase{"IPv4Decimal", "http://2130706433/", "http://127.0.0.1"},
        ParseCase{"IPv4Hex", "http://0x7F000001/", "http://127.0.0.1"},
        ParseCase{"IPv4Octal", "http://0177.0.0.1/", "http://127.0.0.1"},
        ParseCase{"IPv4ThreeParts", "http://127.0.1/", "http://127.0.0.1"},
        ParseCase{"IPv4TrailingDot", "http://127.0.0.1./", "http://127.0.0.1"},
        ParseCase{"IPv4PercentEncoded", "http://127.0.0.%31/", "http://127.0.0.1"},
        ParseCase{"IPv6Compressed", "http://[0:0:0:0:0:0:0:1]:8080", "http://[::1]:8080"},
        ParseCase{"IPv6UpperCase", "http://[2001:DB8::0:1]", "http://[2001:db8::1]"},
        ParseCase{"IPv6WithIPv4", "http://[::ffff:127.0.0.1]", "http://[::ffff:7f00:1]"},
        ParseCase{"CustomSchemeOpaqueOrigin", "brenvale://localhost", "null"},
        ParseCase{"DataUrl", "data:text/html,hi", "null"},
        ParseCase{"NoScheme", "app.brenvale.com", nullptr},
        ParseCase{"Empty", "", nullptr},
        ParseCase{"NullOrigin", "null", nullptr},
        ParseCase{"EmptyHost", "https://", nullptr},
        ParseCase{"EmptyHostAfterUserinfo", "https://user@", nullptr},
        ParseCase{"PortTooLarge", "http://example.com:65536", nullptr},
        ParseCase{"PortNotNumber", "http://example.com:80a", nullptr},
        ParseCase{"ForbiddenHostCharacter", "http://exa<mple.com", nullptr},
        ParseCase{"EncodedForbiddenCharacter", "http://exa%3Cmple.com", nullptr},
        ParseCase{"IPv4PartTooLarge", "http://256.0.0.1", nullptr},
        ParseCase{"IPv4TooManyParts", "http://1.2.3.4.5", nullptr},
        ParseCase{"IPv4BadNumber", "http://1.2.3.09", nullptr},
        ParseCase{"IPv6Unclosed", "http://[::1", nullptr},
        ParseCase{"IPv6TwoCompressions", "http://[1::2::3]", nullptr},
        ParseCase{"NonAsciiHost", "https://app.brenv\xC3\xA4le.com", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// The delimiters are not part of the stored values: the query lacks its question mark and the
// fragment its hash sign, while the path keeps its leading slash. Only the host is given in
// capitals, and it comes back in lower case.
TEST(UrlParse, KeepsTheParts) {
  auto url = parse_url("https://u:p@Example.com:8443/a/b?q=1#frag");
  ASSERT_TRUE(url.has_value());
  EXPECT_EQ(url->scheme, "https");
  EXPECT_EQ(url->username, "u");
  EXPECT_EQ(url->password, "p");
  EXPECT_EQ(url->host, "example.com");
  EXPECT_EQ(url->port, 8443);
  EXPECT_EQ(url->path, "/a/b");
  EXPECT_EQ(url->query, "q=1");
  EXPECT_EQ(url->fragment, "frag");
  EXPECT_TRUE(url->has_credentials());
}

struct DecodeCase {
  const char* name;
  const char* text;
  // A std::string, unlike the plain pointers above, because one expected result contains a NUL
  // byte.
  std::string decoded;
};

class PercentDecode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(PercentDecode, TurnsEachWholeEscapeIntoItsByte) {
  EXPECT_EQ(percent_decode(GetParam().text), GetParam().decoded);
}

// An escape needs two hex digits after the percent sign; anything else stays as written. In "%%41"
// the first sign is followed by "%4", so it is kept, and decoding goes on at the next sign, where
// %41 gives A. The length 3 in the last row keeps the text after the NUL.
INSTANTIATE_TEST_SUITE_P(
    Escapes, PercentDecode,
    ::testing::Values(DecodeCase{"Plain", "index.html", "index.html"},
                      DecodeCase{"UpperAndLowerHex", "%4a%4A", "JJ"},
                      DecodeCase{"EscapeAtTheEnd", "a%2F", "a/"},
                      DecodeCase{"PercentOfAnEscape", "%%41", "%A"},
                      DecodeCase{"OneDigitLeft", "a%4", "a%4"},
                      DecodeCase{"LonePercent", "%", "%"},
                      DecodeCase{"NotHex", "%zz%4g", "%zz%4g"},
                      DecodeCase{"Nul", "a%00b", std::string("a\0b", 3)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UrlPatternParse, AcceptsOnlyAnOriginFollowedByAnyPath) {
  for (const char* good : {"https://app.brenvale.com/*", "http://localhost:5173/*", "http://127.0.0.1:5173/*",
                           "http://[::1]:5173/*"}) {
    EXPECT_TRUE(UrlPattern::parse(good).has_value()) << good;
  }
  for (const char* bad : {"https://app.brenvale.com", "https://app.brenvale.com/", "https://*.brenvale.com/*",
                          "https://app.brenvale.com/mail/*", "http://localhost::port/*", "brenvale://localhost/*",
                          "https://user@app.brenvale.com/*", "https://app.brenvale.com:99999/*", "/*", "*"}) {
    EXPECT_FALSE(UrlPattern::parse(bad).has_value()) << bad;
  }
}

// The pattern's capitals and its port 443, the default for https, disappear in normalising, so a
// URL without a port matches. Port 444 makes a different origin, and text that does not parse as a
// URL matches nothing.
TEST(UrlPatternMatch, NormalisesThePatternAsWellAsTheUrl) {
  auto pattern = UrlPattern::parse("HTTPS://App.Brenvale.com:443/*");
  ASSERT_TRUE(pattern.has_value());
  EXPECT_TRUE(pattern->matches("https://app.brenvale.com/any/path"));
  EXPECT_FALSE(pattern->matches("https://app.brenvale.com:444/"));
  EXPECT_FALSE(pattern->matches("not a url"));
}

}  // namespace
}  // namespace brenvale::config
