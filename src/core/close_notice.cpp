/*
 * Hands out one shared flag, constructed on the first call.
 */
#include "core/close_notice.h"

namespace brenvale::core {

CloseNoticeFlag& close_notice_flag() {
  static CloseNoticeFlag flag;
  return flag;
}

}  // namespace brenvale::core
