/*
 * Turns a suggested name into a single file name: the text is repaired to valid UTF-8, filtered
 * code point by code point, trimmed at both ends, then shortened if too long. Trimming must follow
 * filtering, since removing a control character can expose a dot at the front. Shortening and
 * numbering both find the extension through extension_start.
 */
#include "core/downloads/download_name.h"

#include "config/utf8.h"

namespace brenvale::core {
namespace {

bool trimmed_at_start(char c) { return c == '.' || c == ' '; }
bool trimmed_at_end(char c) { return c == '.' || c == ' '; }

// Where the extension starts ("." included), or the end when there is none.
std::size_t extension_start(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  // A dot at the very start begins no extension, so ".profile" is all stem; otherwise the last dot
  // counts, so "a.tar.gz" yields ".gz".
  return dot == std::string_view::npos || dot == 0 ? name.size() : dot;
}

// The longest prefix of valid UTF-8 text that fits in `bytes`.
std::string_view cut_utf8(std::string_view text, std::size_t bytes) {
  std::size_t end = 0;
  while (end < text.size()) {
    auto point = config::decode_utf8_at(text, end);
    const std::size_t length = point ? point->length : 1;
    // Stops before a code point that would cross the limit, so a two-byte character is dropped
    // whole when one byte is left.
    if (end + length > bytes) break;
    end += length;
  }
  return text.substr(0, end);
}

}  // namespace

std::string safe_download_name(std::string_view suggested) {
  const std::string valid = config::to_valid_utf8(suggested);
  std::string name;
  name.reserve(valid.size());
  for (std::size_t at = 0; at < valid.size();) {
    auto point = config::decode_utf8_at(valid, at);
    const std::size_t length = point ? point->length : 1;
    const char32_t c = point ? point->value : U'\uFFFD';
    if (c == U'/' || c == U'\\') {
      name += '_';
    } else if (c >= 0x20 && c != 0x7f && !(c >= 0x80 && c <= 0x9f) && c != 0x2028 &&
               c != 0x2029) {
      name.append(valid, at, length);
    }
    at += length;
  }
  std::size_t start = 0;
  while (start < name.size() && trimmed_at_start(name[start])) ++start;
  std::size_t end = name.size();
  while (end > start && trimmed_at_end(name[end - 1])) --end;
  std::string_view kept = std::string_view(name).substr(start, end - start);

  if (kept.size() > kMaxDownloadNameBytes) {
    std::string_view extension = kept.substr(extension_start(kept));
    // An extension above 50 bytes is treated as part of the stem and may be cut; with ".pdf" the
    // stem gets 196 of the 200 bytes.
    if (extension.size() > kMaxDownloadNameBytes / 4) extension = {};
    const std::string_view stem =
        cut_utf8(kept.substr(0, kept.size() - extension.size()), kMaxDownloadNameBytes - extension.size());
    // The cut can leave a dot or space at the end of the stem, which the earlier trim never saw.
    std::string shortened(stem);
    while (!shortened.empty() && trimmed_at_end(shortened.back())) shortened.pop_back();
    shortened += extension;
    return shortened.empty() ? std::string(kFallbackDownloadName) : shortened;
  }
  return kept.empty() ? std::string(kFallbackDownloadName) : std::string(kept);
}

std::string numbered_name(std::string_view name, unsigned n) {
  if (n == 0) return std::string(name);
  const std::size_t split = extension_start(name);
  return std::string(name.substr(0, split)) + " (" + std::to_string(n) + ")" +
         std::string(name.substr(split));
}

}  // namespace brenvale::core
