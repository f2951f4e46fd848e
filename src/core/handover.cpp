#include "core/handover.h"

#include <cstdint>

namespace brenvale::core {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD
constexpr std::string_view kSeparator{"\0\0", 2};

bool in(std::uint8_t byte, std::uint8_t lo, std::uint8_t hi) { return byte >= lo && byte <= hi; }

// Length of the valid UTF-8 sequence starting at `i`, or the negated length of the maximal
// prefix of a sequence that turned out invalid (at least 1), per the Unicode "maximal subpart".
int sequence_at(std::string_view s, std::size_t i) {
  const auto b0 = static_cast<std::uint8_t>(s[i]);
  if (b0 < 0x80) return 1;
  int length = 0;
  std::uint8_t lo = 0x80, hi = 0xBF;  // range of the second byte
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
    return -1;
  }
  for (int k = 1; k < length; ++k) {
    if (i + k >= s.size()) return -k;
    const auto b = static_cast<std::uint8_t>(s[i + k]);
    const bool ok = k == 1 ? in(b, lo, hi) : in(b, 0x80, 0xBF);
    if (!ok) return -k;
  }
  return length;
}

}  // namespace

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const int n = sequence_at(bytes, i);
    if (n > 0) {
      out.append(bytes.substr(i, static_cast<std::size_t>(n)));
      i += static_cast<std::size_t>(n);
    } else {
      out.append(kReplacement);
      i += static_cast<std::size_t>(-n);
    }
  }
  return out;
}

std::string encode_handover(std::string_view working_directory,
                            std::span<const std::string> arguments,
                            std::string_view activation_token) {
  std::string message = utf8_lossy(working_directory);
  message.append(kSeparator);
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) message.push_back('\0');
    message.append(utf8_lossy(arguments[i]));
  }
  // A token holds no zero byte (it comes from the environment); one that did would end early.
  activation_token = activation_token.substr(0, activation_token.find('\0'));
  if (!activation_token.empty()) {
    if (!arguments.empty()) message.push_back('\0');
    message.append(kActivationTokenField);
    message.append(utf8_lossy(activation_token));
  }
  return message;
}

std::optional<HandOver> decode_handover(std::string_view message) {
  // The working directory holds no zero byte, so the first pair of zeros is the separator.
  const auto separator = message.find(kSeparator);
  if (separator == std::string_view::npos) return std::nullopt;
  HandOver result;
  result.working_directory = utf8_lossy(message.substr(0, separator));
  std::string_view rest = message.substr(separator + kSeparator.size());
  if (rest.empty()) return result;
  while (true) {
    const auto zero = rest.find('\0');
    const std::string_view field = rest.substr(0, zero);
    if (field.starts_with(kActivationTokenField)) {
      result.activation_token = utf8_lossy(field.substr(kActivationTokenField.size()));
    } else {
      result.arguments.push_back(utf8_lossy(field));
    }
    if (zero == std::string_view::npos) break;
    rest.remove_prefix(zero + 1);
  }
  return result;
}

}  // namespace brenvale::core
