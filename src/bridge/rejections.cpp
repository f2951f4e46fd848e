#include "bridge/rejections.h"

namespace brenvale::bridge {
namespace {

std::string join(std::initializer_list<std::string_view> parts) {
  std::string text;
  for (std::string_view part : parts) text += part;
  return text;
}

}  // namespace

std::string not_allowed_text(std::string_view command) {
  return join({"Command ", command, " not allowed by ACL"});
}

std::string not_found_text(std::string_view command) {
  return join({"Command ", command, " not found"});
}

std::string invalid_args_text(std::string_view command, std::string_view key, std::string_view reason) {
  return join({"invalid args `", key, "` for command `", command, "`: ", reason});
}

std::string missing_key_reason(std::string_view command, std::string_view key) {
  return join({"command ", command, " missing required key ", key});
}

std::string invalid_body_text(std::string_view command, std::string_view reason) {
  return join({"invalid args for command `", command, "`: ", reason});
}

}  // namespace brenvale::bridge
