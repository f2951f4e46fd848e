// The message a second launch writes to the running instance before it exits:
// its working directory, two zero bytes, then its arguments joined by single zero bytes.
//
// A launch that was given an activation token (XDG_ACTIVATION_TOKEN on Wayland,
// DESKTOP_STARTUP_ID on X11) adds it after the arguments as one more zero-separated field:
// the byte 0xFF, "activation-token=", the token. No argument can start with that byte, since
// the arguments are sent as UTF-8 and 0xFF never occurs in UTF-8; an instance that does not
// know the field reads it as one more argument, and the arguments are ignored anyway.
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
  std::string activation_token;         // empty when the launch had none
};

inline constexpr std::string_view kActivationTokenField = "\xFF" "activation-token=";

// An empty token adds no field.
std::string encode_handover(std::string_view working_directory,
                            std::span<const std::string> arguments,
                            std::string_view activation_token = {});

// nullopt when the message has no separator. Never fails on bytes otherwise: invalid UTF-8
// is replaced as on the sending side. An empty argument part gives no arguments. Of several
// token fields the last one counts.
std::optional<HandOver> decode_handover(std::string_view message);

}  // namespace brenvale::core
