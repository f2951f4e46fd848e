#include "core/start/handover.h"

#include "config/utf8.h"

namespace brenvale::core {
namespace {

constexpr std::string_view kSeparator{"\0\0", 2};

}  // namespace

std::string encode_handover(std::string_view working_directory,
                            std::span<const std::string> arguments,
                            std::string_view activation_token) {
  std::string message = config::to_valid_utf8(working_directory);
  message.append(kSeparator);
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) message.push_back('\0');
    message.append(config::to_valid_utf8(arguments[i]));
  }
  // A token holds no zero byte (it comes from the environment); one that did would end early.
  activation_token = activation_token.substr(0, activation_token.find('\0'));
  if (!activation_token.empty()) {
    if (!arguments.empty()) message.push_back('\0');
    message.append(kActivationTokenField);
    message.append(config::to_valid_utf8(activation_token));
  }
  return message;
}

std::optional<HandOver> decode_handover(std::string_view message) {
  // The working directory holds no zero byte, so the first pair of zeros is the separator.
  const auto separator = message.find(kSeparator);
  if (separator == std::string_view::npos) return std::nullopt;
  HandOver result;
  result.working_directory = config::to_valid_utf8(message.substr(0, separator));
  std::string_view rest = message.substr(separator + kSeparator.size());
  if (rest.empty()) return result;
  while (true) {
    const auto zero = rest.find('\0');
    const std::string_view field = rest.substr(0, zero);
    if (field.starts_with(kActivationTokenField)) {
      result.activation_token = config::to_valid_utf8(field.substr(kActivationTokenField.size()));
    } else {
      result.arguments.push_back(config::to_valid_utf8(field));
    }
    if (zero == std::string_view::npos) break;
    rest.remove_prefix(zero + 1);
  }
  // Sent again, one empty argument without a token is a message that ends at the separator,
  // which reads as no arguments; read it so here too, so a message means one thing.
  if (result.activation_token.empty() && result.arguments.size() == 1 &&
      result.arguments.front().empty()) {
    result.arguments.clear();
  }
  return result;
}

}  // namespace brenvale::core
