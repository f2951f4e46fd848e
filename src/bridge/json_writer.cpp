#include "bridge/json_writer.h"

#include "config/utf8.h"

namespace brenvale::bridge {
namespace {

bool is_plain(unsigned char c) { return c >= 0x20 && c < 0x80 && c != '"' && c != '\\'; }

void append_unicode_escape(std::string& out, char32_t unit) {
  static constexpr char kHex[] = "0123456789abcdef";
  const char escape[] = {'\\', 'u', kHex[(unit >> 12) & 0xF], kHex[(unit >> 8) & 0xF],
                         kHex[(unit >> 4) & 0xF], kHex[unit & 0xF]};
  out.append(escape, sizeof escape);
}

void append_escape(std::string& out, unsigned char c) {
  switch (c) {
    case '"': out += "\\\""; return;
    case '\\': out += "\\\\"; return;
    case '\b': out += "\\b"; return;
    case '\f': out += "\\f"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    default: append_unicode_escape(out, c);
  }
}

// A character beyond the Basic Multilingual Plane is escaped as its UTF-16 surrogate pair.
void append_code_point_escape(std::string& out, char32_t code_point) {
  if (code_point < 0x10000) {
    append_unicode_escape(out, code_point);
    return;
  }
  const char32_t offset = code_point - 0x10000;
  append_unicode_escape(out, 0xD800 + (offset >> 10));
  append_unicode_escape(out, 0xDC00 + (offset & 0x3FF));
}

}  // namespace

void append_json_string(std::string& out, std::string_view text, JsonCharset charset) {
  out.reserve(out.size() + text.size() + 2);
  out += '"';
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t run = i;
    while (run < text.size() && is_plain(static_cast<unsigned char>(text[run]))) ++run;
    out.append(text.data() + i, run - i);
    i = run;
    if (i == text.size()) break;
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      append_escape(out, c);
      ++i;
    } else {
      const config::Utf8Step step = config::utf8_step_at(text, i);
      if (charset == JsonCharset::ascii) {
        const char32_t code_point = step.valid ? config::decode_utf8_at(text, i)->value : U'\uFFFD';
        append_code_point_escape(out, code_point);
      } else if (step.valid) {
        out.append(text.data() + i, step.length);
      } else {
        out += config::kReplacementCharacter;
      }
      i += step.length;
    }
  }
  out += '"';
}

JsonObjectWriter::JsonObjectWriter(std::size_t reserve, JsonCharset charset)
    : charset_(charset) {
  out_.reserve(reserve + 2);
  out_ += '{';
}

void JsonObjectWriter::key(std::string_view name) {
  if (out_.size() > 1) out_ += ',';
  append_json_string(out_, name, charset_);
  out_ += ':';
}

JsonObjectWriter& JsonObjectWriter::text(std::string_view name, std::string_view value) {
  key(name);
  append_json_string(out_, value, charset_);
  return *this;
}

JsonObjectWriter& JsonObjectWriter::flag(std::string_view name, bool value) {
  key(name);
  out_ += value ? "true" : "false";
  return *this;
}

JsonObjectWriter& JsonObjectWriter::null(std::string_view name) {
  key(name);
  out_ += "null";
  return *this;
}

std::string JsonObjectWriter::finish() {
  out_ += '}';
  return std::move(out_);
}

}  // namespace brenvale::bridge
