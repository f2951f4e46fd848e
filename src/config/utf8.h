// Strict UTF-8 decoding (no overlong forms, no surrogates, nothing above U+10FFFF).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace brenvale::config {

struct CodePoint {
  char32_t value;
  std::size_t length;  // bytes it takes in the text
};

// The code point that starts at `at`; nullopt when the bytes there are not valid UTF-8.
std::optional<CodePoint> decode_utf8_at(std::string_view text, std::size_t at);

bool is_valid_utf8(std::string_view text);

// How many bytes from `at` (< text.size()) one step of reading takes: a whole valid sequence,
// or the maximal part of one that cannot be completed (at least one byte), which a single
// U+FFFD replaces, as the Unicode Standard recommends and web browsers do.
struct Utf8Step {
  std::size_t length;
  bool valid;
};
Utf8Step utf8_step_at(std::string_view text, std::size_t at);

inline constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";  // U+FFFD

// Each maximal invalid sequence becomes U+FFFD.
std::string to_valid_utf8(std::string_view text);

}  // namespace brenvale::config
