/*
 * Joins the product name, a shared separator and a count phrase into tooltip text, so both
 * builders keep the same prefix; zero returns the bare name with no separator.
 */
#include "bridge/unread_tooltip.h"

namespace brenvale::bridge {

namespace {
constexpr const char* kProduct = "Brenvale";
constexpr const char* kSeparator = " \u2014 ";
}  // namespace

std::string unread_tooltip(std::uint64_t count) {
  if (count == 0) return kProduct;
  if (count == 1) return std::string(kProduct) + kSeparator + "1 new notification";
  return std::string(kProduct) + kSeparator + std::to_string(count) + " new notifications";
}

std::string uncounted_unread_tooltip() {
  return std::string(kProduct) + kSeparator + "new notifications";
}

}  // namespace brenvale::bridge
