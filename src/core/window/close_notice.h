// The close notice: the first time in a run that the main window is closed, a desktop
// notification says that the program keeps running in the tray and how to quit it.
#pragma once

#include <atomic>
#include <string>
#include <string_view>

namespace brenvale::core {

// "Brenvale is still running", named after the product.
std::string close_notice_title(std::string_view product_name);
inline constexpr std::string_view kCloseNoticeBody =
    "You'll keep getting mail, chat and call alerts. Quit from the tray icon or Ctrl+Q.";

// Clear at start, set by the first close, never cleared.
class CloseNoticeFlag {
 public:
  // Sets the flag and tells whether this call was the one that set it: true exactly once,
  // however many threads call it at the same time.
  bool set_first_time() { return !set_.exchange(true); }
  bool is_set() const { return set_.load(); }

 private:
  std::atomic<bool> set_{false};
};

// The one flag of this process.
CloseNoticeFlag& close_notice_flag();

}  // namespace brenvale::core
