// The message a second launch writes to the running instance before it exits:
// its working directory, two zero bytes, then its arguments joined by single zero bytes.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brenvale::core {

struct HandOver {
  std::string working_directory;        // empty when the sender could not read it
  std::vector<std::string> arguments;   // the program path first
};

std::string encode_handover(std::string_view working_directory,
                            std::span<const std::string> arguments);

// nullopt when the message has no separator. Never fails on bytes otherwise: invalid UTF-8
// is replaced as on the sending side. An empty argument part gives no arguments.
std::optional<HandOver> decode_handover(std::string_view message);

}  // namespace brenvale::core
