// C++ source text for data: string literals with octal escapes, which compile far faster
// than brace lists of numbers.
#pragma once

#include <string>
#include <string_view>

namespace brenvale::gen {

// One quoted literal on one line.
std::string quoted(std::string_view bytes);

// Adjacent quoted literals, one per line, each line indented by `indent` spaces.
std::string quoted_lines(std::string_view bytes, int indent);

}  // namespace brenvale::gen
