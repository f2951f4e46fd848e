// The message a second launch writes to the running instance: any bytes at all can arrive
// on the socket, from a confused or hostile sender of the same user.
//
// Input: the message, raw bytes.
#include <cstdint>
#include <string>

#include "config/utf8.h"
#include "core/start/handover.h"
#include "fuzz_input.h"

namespace {

using namespace brenvale;
using brenvale::fuzz::check;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view message = fuzz::as_text(data, size);

  const auto decoded = core::decode_handover(message);
  check(decoded.has_value() == (message.find(std::string_view("\0\0", 2)) != std::string_view::npos),
        "a message decodes exactly when it has the separator");
  if (!decoded) return 0;

  check(config::is_valid_utf8(decoded->working_directory), "the directory is UTF-8");
  for (const std::string& argument : decoded->arguments) {
    check(config::is_valid_utf8(argument), "every argument is UTF-8");
  }
  check(config::is_valid_utf8(decoded->activation_token), "the token is UTF-8");

  // What the running instance understood, sent again, is understood the same way.
  const std::string again = core::encode_handover(decoded->working_directory, decoded->arguments,
                                                  decoded->activation_token);
  const auto redecoded = core::decode_handover(again);
  check(redecoded.has_value(), "an encoded message decodes");
  check(redecoded->working_directory == decoded->working_directory, "the directory survives");
  check(redecoded->arguments == decoded->arguments, "the arguments survive");
  check(redecoded->activation_token == decoded->activation_token, "the token survives");
  return 0;
}
