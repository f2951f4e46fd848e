/*
 * Pins the byte layout of the message that carries a working directory, program arguments and an
 * optional activation token. A table feeds raw messages to the decoder, further tests compare the
 * encoder's output byte for byte, and the last ones send encoded text back through the decoder.
 * Since both directions are checked against literal bytes, a change made to encoder and decoder
 * alike still shows up here.
 */
#include "core/start/handover.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brenvale::core {
namespace {

using namespace std::string_literals;

const std::string R = "\xEF\xBF\xBD";  // U+FFFD

// When valid is false the directory and arguments are not compared. The token has a default, so
// rows without one can leave it off.
struct DecodeCase {
  const char* name;
  std::string message;
  bool valid;
  std::string directory;
  std::vector<std::string> arguments;
  std::string token = {};
};

class DecodeHandover : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeHandover, SplitsDirectoryAndArguments) {
  const auto& c = GetParam();
  auto decoded = decode_handover(c.message);
  // ASSERT ends the test on a mismatch, so the lines below do not dereference an empty result.
  ASSERT_EQ(decoded.has_value(), c.valid);
  if (!c.valid) return;
  EXPECT_EQ(decoded->working_directory, c.directory);
  EXPECT_EQ(decoded->arguments, c.arguments);
  EXPECT_EQ(decoded->activation_token, c.token);
}

// The s suffix keeps the zero bytes; a plain literal would end at the first one. "\xFF" stands
// apart from "activation-token" because the following "ac" would otherwise be read as more hex
// digits. In "/tmp\0\0\0x" the first pair of zeros ends the directory, and the rest, "\0x", splits
// into "" and "x". One lone empty field after the separator means no arguments, also when a token
// field was taken out beside it.
INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeHandover,
    testing::Values(
        DecodeCase{"typical", "/home/ana\0\0/usr/bin/brenvale-desktop\0--minimized"s, true,
                   "/home/ana", {"/usr/bin/brenvale-desktop", "--minimized"}},
        DecodeCase{"unreadable_directory", "\0\0/usr/bin/brenvale-desktop"s, true, "",
                   {"/usr/bin/brenvale-desktop"}},
        DecodeCase{"empty_first_argument", "/tmp\0\0\0x"s, true, "/tmp", {"", "x"}},
        DecodeCase{"empty_last_argument", "/tmp\0\0prog\0"s, true, "/tmp", {"prog", ""}},
        DecodeCase{"no_arguments", "/tmp\0\0"s, true, "/tmp", {}},
        DecodeCase{"invalid_utf8_replaced", "/t\xFFp\0\0a\xC3"s, true, "/t" + R + "p",
                   {"a" + R}},
        DecodeCase{"activation_token", "/h\0\0prog\0--minimized\0\xFF" "activation-token=abc_TIME9"s,
                   true, "/h", {"prog", "--minimized"}, "abc_TIME9"},
        DecodeCase{"token_without_arguments", "/h\0\0\xFF" "activation-token=t"s, true, "/h", {},
                   "t"},
        DecodeCase{"last_token_counts", "/h\0\0p\0\xFF" "activation-token=a\0\xFF" "activation-token=b"s,
                   true, "/h", {"p"}, "b"},
        DecodeCase{"empty_token_beside_one_empty_argument", "/h\0\0\xFF" "activation-token=\0"s,
                   true, "/h", {}},
        DecodeCase{"other_ff_field_is_an_argument", "/h\0\0p\0\xFF" "x"s, true, "/h", {"p", R + "x"}},
        DecodeCase{"no_separator", "/home/ana\0prog"s, false, "", {}},
        DecodeCase{"empty", "", false, "", {}},
        DecodeCase{"garbage", "\x01\x02\xFF\xFE"s, false, "", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EncodeHandover, IsDirectoryTwoZerosAndArgumentsJoinedByOneZero) {
  const std::vector<std::string> args{"/usr/bin/brenvale-desktop", "--minimized", "x"};
  EXPECT_EQ(encode_handover("/home/ana", args),
            "/home/ana\0\0/usr/bin/brenvale-desktop\0--minimized\0x"s);
}

TEST(EncodeHandover, ReplacesInvalidTextAndKeepsAnEmptyDirectory) {
  const std::vector<std::string> args{"prog", "caf\xE9"};
  // With no directory the message begins with the separator itself. The lone byte E9 is not valid
  // UTF-8 and is replaced.
  EXPECT_EQ(encode_handover("", args), "\0\0prog\0caf"s + R);
}

// Arguments are turned into valid UTF-8, where the byte FF cannot occur, so a field that starts
// with FF cannot have come from an argument.
TEST(EncodeHandover, AddsTheActivationTokenAsAFieldNoArgumentCanBe) {
  const std::vector<std::string> args{"prog", "--minimized"};
  EXPECT_EQ(encode_handover("/h", args, "tok_TIME12"),
            "/h\0\0prog\0--minimized\0\xFF" "activation-token=tok_TIME12"s);
  EXPECT_EQ(encode_handover("/h", args, ""), "/h\0\0prog\0--minimized"s) << "no token, no field";
  // An argument that reads like the field is sent as text and stays an argument.
  const std::vector<std::string> lookalike{"prog", "\xFF" "activation-token=x"};
  // The encoder turns the leading FF into EF BF BD, so the decoder no longer sees the mark of a
  // token field.
  auto decoded = decode_handover(encode_handover("/h", lookalike));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->arguments, (std::vector<std::string>{"prog", R + "activation-token=x"}));
  EXPECT_EQ(decoded->activation_token, "");
}

TEST(EncodeHandover, DecodesBackToTheSameArguments) {
  // The empty argument survives because it has neighbours; alone it would read back as no
  // arguments. The last one is a valid three-byte character and must pass unchanged.
  const std::vector<std::string> args{"prog", "", "--minimized", "\xE2\x82\xAC"};
  auto decoded = decode_handover(encode_handover("/srv/x y", args));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->working_directory, "/srv/x y");
  EXPECT_EQ(decoded->arguments, args);
}

}  // namespace
}  // namespace brenvale::core
