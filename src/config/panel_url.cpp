/*
 * Chooses the address of the panel: the environment value when it yields usable text, otherwise
 * the given default. `resolve_panel_url` reads the environment and passes the value to
 * `panel_url_from`, which checks the encoding, trims, and falls back.
 */
#include "config/panel_url.h"

#include <cstdlib>

#include "config/utf8.h"

namespace brenvale::config {
namespace {

// The code points with the Unicode White_Space property.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

// The text must be valid UTF-8, since decode results are dereferenced unchecked; `panel_url_from`
// tests that first.
std::string_view trim_white_space(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    auto code_point = decode_utf8_at(text, start);
    if (!is_white_space(code_point->value)) break;
    start += code_point->length;
  }
  text.remove_prefix(start);
  // From the end: find where the last non-white-space code point ends.
  std::size_t end = 0;
  for (std::size_t i = 0; i < text.size();) {
    auto code_point = decode_utf8_at(text, i);
    i += code_point->length;
    if (!is_white_space(code_point->value)) end = i;
  }
  return text.substr(0, end);
}

}  // namespace

std::string panel_url_from(std::optional<std::string_view> raw, std::string_view default_origin) {
  if (!raw || !is_valid_utf8(*raw)) return std::string(default_origin);
  std::string_view value = trim_white_space(*raw);
  while (value.ends_with('/')) value.remove_suffix(1);
  // A value such as "//" is all slashes and arrives here empty.
  if (value.empty()) return std::string(default_origin);
  return std::string(value);
}

std::string resolve_panel_url(std::string_view default_origin) {
  // `getenv` needs a terminated string, which a string_view does not promise, hence the temporary
  // copy.
  const char* raw = std::getenv(std::string(kPanelUrlVariable).c_str());
  if (!raw) return panel_url_from(std::nullopt, default_origin);
  return panel_url_from(std::string_view(raw), default_origin);
}

}  // namespace brenvale::config
