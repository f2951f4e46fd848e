/*
 * Turns raw bytes into C++ string literals, escaping one byte at a time through a shared helper,
 * so each literal holds only printable ASCII.
 */
#include "cpp_literals.h"

namespace brenvale::gen {
namespace {

void append_escaped(std::string& out, unsigned char c) {
  // Escaping the question mark keeps a pair of them from starting a trigraph.
  if (c == '"' || c == '\\' || c == '?') {
    out += '\\';
    out += static_cast<char>(c);
  } else if (c >= 0x20 && c < 0x7F) {
    out += static_cast<char>(c);
  } else {
    // Always three digits, so a following digit can never join the escape.
    out += '\\';
    out += static_cast<char>('0' + ((c >> 6) & 7));
    out += static_cast<char>('0' + ((c >> 3) & 7));
    out += static_cast<char>('0' + (c & 7));
  }
}

}  // namespace

std::string quoted(std::string_view bytes) {
  std::string out = "\"";
  for (char c : bytes) append_escaped(out, static_cast<unsigned char>(c));
  return out + '"';
}

std::string quoted_lines(std::string_view bytes, int indent) {
  constexpr std::size_t kLineWidth = 96;
  const std::string margin(static_cast<std::size_t>(indent), ' ');
  std::string out;
  std::string line;
  for (char c : bytes) {
    append_escaped(line, static_cast<unsigned char>(c));
    // The width is tested after appending, so a line of 95 characters can still reach 99 with one
    // octal escape.
    if (line.size() >= kLineWidth || c == '\n') {
      out += margin + '"' + line + "\"\n";
      line.clear();
    }
  }
  // Empty input still yields one empty literal, so pop_back has a newline to remove.
  if (!line.empty() || out.empty()) out += margin + '"' + line + "\"\n";
  out.pop_back();  // the caller ends the statement
  return out;
}

}  // namespace brenvale::gen
