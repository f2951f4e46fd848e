#include "bridge/unread_tooltip.h"

namespace brenvale::bridge {

std::string unread_tooltip(std::uint32_t count) {
  constexpr const char* kProduct = "Brenvale";
  constexpr const char* kSeparator = " \u2014 ";
  if (count == 0) return kProduct;
  if (count == 1) return std::string(kProduct) + kSeparator + "1 new notification";
  return std::string(kProduct) + kSeparator + std::to_string(count) + " new notifications";
}

}  // namespace brenvale::bridge
