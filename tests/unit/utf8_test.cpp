/*
 * Checks repair, validation and single-character decoding of UTF-8 against byte strings written
 * out by hand. Two tables of cases drive the first two: one compares repaired text byte for byte,
 * the other holds the validator and the repair to the same verdict. Decoding has its own test
 * because it works at one byte offset and returns the code point with its length.
 */
#include "config/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace brenvale::config {
namespace {

using namespace std::string_literals;

struct LossyCase {
  const char* name;
  std::string input;
  std::string expected;
};

const std::string R = "\xEF\xBF\xBD";  // U+FFFD

class Utf8Lossy : public testing::TestWithParam<LossyCase> {};

TEST_P(Utf8Lossy, ReplacesEachMaximalInvalidSequence) {
  EXPECT_EQ(to_valid_utf8(GetParam().input), GetParam().expected);
}

// E2 82 is the start of a valid three-byte sequence, so both bytes share one replacement. C0 can't
// start a sequence and A0 can't follow ED, so there each byte gets its own. The literal "a\x80"
// "b" is split because the hex escape would otherwise take in the b.
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8Lossy,
    testing::Values(
        LossyCase{"ascii", "/home/ana", "/home/ana"},
        LossyCase{"two_three_four_byte", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
                  "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        LossyCase{"lone_continuation", "a\x80" "b", "a" + R + "b"},
        LossyCase{"latin1_byte", "caf\xE9", "caf" + R},
        LossyCase{"truncated_three_byte", "\xE2\x82", R},
        LossyCase{"truncated_then_ascii", "\xE2\x82z", R + "z"},
        LossyCase{"overlong_two_byte", "\xC0\xAF", R + R},
        LossyCase{"surrogate", "\xED\xA0\x80", R + R + R},
        LossyCase{"above_max", "\xF4\x90\x80\x80", R + R + R + R},
        LossyCase{"ff_byte", "\xFF", R},
        LossyCase{"embedded_zero_kept", "a\0b"s, "a\0b"s}),
    [](const auto& info) { return std::string(info.param.name); });

struct ValidCase {
  const char* name;
  std::string input;
  bool valid;
};

class Utf8Validity : public testing::TestWithParam<ValidCase> {};

// Validation and repair read the same way: what one accepts the other keeps unchanged.
TEST_P(Utf8Validity, AgreesWithTheRepair) {
  EXPECT_EQ(is_valid_utf8(GetParam().input), GetParam().valid);
  EXPECT_EQ(to_valid_utf8(GetParam().input) == GetParam().input, GetParam().valid);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8Validity,
    testing::Values(ValidCase{"ascii", "abc", true},
                    ValidCase{"four_byte", "\xF0\x9F\x98\x80", true},
                    ValidCase{"max_code_point", "\xF4\x8F\xBF\xBF", true},
                    ValidCase{"overlong_three_byte", "\xE0\x80\xAF", false},
                    ValidCase{"surrogate", "\xED\xB0\x80", false},
                    ValidCase{"truncated", "a\xF0\x9F", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Utf8Decode, GivesCodePointsAndLengths) {
  // The second argument is a byte offset: 1 skips the x and lands on the first byte of the euro
  // sign.
  const auto euro = decode_utf8_at("x\xE2\x82\xAC", 1);
  ASSERT_TRUE(euro.has_value());
  EXPECT_EQ(euro->value, U'\u20AC');
  EXPECT_EQ(euro->length, 3u);
  const auto smile = decode_utf8_at("\xF0\x9F\x98\x80", 0);
  ASSERT_TRUE(smile.has_value());
  EXPECT_EQ(smile->value, U'\U0001F600');
  EXPECT_FALSE(decode_utf8_at("\xC0\xAF", 0).has_value());
  // An offset equal to the length of the text gives an empty result.
  EXPECT_FALSE(decode_utf8_at("a", 1).has_value());
}

}  // namespace
}  // namespace brenvale::config
