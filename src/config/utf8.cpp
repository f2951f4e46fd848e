/*
 * Checks, decodes and repairs UTF-8 by walking text one step at a time. utf8_step_at judges the
 * bytes at a position, and the other functions take its length and verdict instead of testing byte
 * ranges themselves. A step is at least one byte long even when invalid, so the loops that add its
 * length reach the end.
 */
#include "config/utf8.h"

namespace brenvale::config {

std::optional<CodePoint> decode_utf8_at(std::string_view text, std::size_t at) {
  if (at >= text.size()) return std::nullopt;
  const Utf8Step step = utf8_step_at(text, at);
  if (!step.valid) return std::nullopt;
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
  // Indexed by sequence length, each mask strips the length marker from the lead byte: E2 82 AC
  // gives 0x2, then 0x82, then 0x20AC.
  static constexpr unsigned char kLeadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  char32_t value = byte(0) & kLeadBits[step.length];
  for (std::size_t i = 1; i < step.length; ++i) value = (value << 6) | (byte(i) & 0x3F);
  return CodePoint{value, step.length};
}

bool is_valid_utf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Step step = utf8_step_at(text, i);
    if (!step.valid) return false;
    i += step.length;
  }
  return true;
}

namespace {

bool in(unsigned char byte, unsigned char lo, unsigned char hi) { return byte >= lo && byte <= hi; }

}  // namespace

Utf8Step utf8_step_at(std::string_view text, std::size_t at) {
  const auto b0 = static_cast<unsigned char>(text[at]);
  if (b0 < 0x80) return {1, true};
  std::size_t length = 0;
  // Narrowed for four lead bytes: after E0 or F0 a lower second byte would be overlong, after ED a
  // higher one a surrogate, after F4 a higher one beyond U+10FFFF.
  unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
  if (in(b0, 0xC2, 0xDF)) {
    length = 2;
  } else if (in(b0, 0xE0, 0xEF)) {
    length = 3;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (in(b0, 0xF0, 0xF4)) {
    length = 4;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return {1, false};
  }
  for (std::size_t k = 1; k < length; ++k) {
    if (at + k >= text.size()) return {k, false};
    const auto b = static_cast<unsigned char>(text[at + k]);
    // The offending byte stays out of the step and is read afresh: E2 82 41 gives length 2, then a
    // valid "A".
    if (!(k == 1 ? in(b, lo, hi) : in(b, 0x80, 0xBF))) return {k, false};
  }
  return {length, true};
}

std::string to_valid_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Step step = utf8_step_at(text, i);
    if (step.valid) {
      out.append(text.substr(i, step.length));
    } else {
      out.append(kReplacementCharacter);
    }
    i += step.length;
  }
  return out;
}

}  // namespace brenvale::config
