// Every text with which the bridge rejects a call, made in one place.
#pragma once

#include <string>
#include <string_view>

namespace brenvale::bridge {

std::string not_allowed_text(std::string_view command);
std::string not_found_text(std::string_view command);
std::string invalid_args_text(std::string_view command, std::string_view key, std::string_view reason);
std::string missing_key_reason(std::string_view command, std::string_view key);
// The request body is not a JSON object at all.
std::string invalid_body_text(std::string_view command, std::string_view reason);

}  // namespace brenvale::bridge
