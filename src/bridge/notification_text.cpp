#include "bridge/notification_text.h"

namespace brenvale::bridge {

std::string notification_body(std::string_view body, bool server_renders_markup) {
  if (!server_renders_markup) return std::string(body);
  std::string out;
  out.reserve(body.size());
  for (char c : body) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace brenvale::bridge
