/*
 * Puts the product into the notice's title and keeps one shared flag, initialised thread-safely on
 * first use.
 */
#include "core/window/close_notice.h"

namespace brenvale::core {

std::string close_notice_title(std::string_view product_name) {
  return std::string(product_name) + " is still running";
}

CloseNoticeFlag& close_notice_flag() {
  static CloseNoticeFlag flag;
  return flag;
}

}  // namespace brenvale::core
