/*
 * Keeps a count of strangers in step with the flags in the map, so askers() need not walk it. A
 * sign-in page counts as a stranger, since trusted() accepts built-in and panel pages only.
 */
#include "core/page/frames.h"

namespace brenvale::core {

void PageFrames::new_page(bool own) {
  strangers_.clear();
  strangers_present_ = 0;
  main_own_ = own;
  unwatched_ = false;
  overflowed_ = false;
}

void PageFrames::arrived(std::string_view id, std::string_view origin, const PagePlaces& places) {
  // "null" (data:, sandboxed frames) and anything unparseable are strangers.
  const bool stranger = !places.trusted(std::string(origin) + "/");
  auto found = strangers_.find(id);
  if (found != strangers_.end()) {
    // Takes the old flag out before the new one is counted: a stranger arriving twice goes 1, 0,
    // 1.
    if (found->second) --strangers_present_;
    found->second = stranger;
  } else {
    if (strangers_.size() >= kMaxFrames) {
      // Stays set until new_page(), even if frames go.
      overflowed_ = true;
      return;
    }
    strangers_.emplace(std::string(id), stranger);
  }
  if (stranger) ++strangers_present_;
}

void PageFrames::gone(std::string_view id) {
  auto found = strangers_.find(id);
  if (found == strangers_.end()) return;
  if (found->second) --strangers_present_;
  strangers_.erase(found);
}

Askers PageFrames::askers() const {
  if (unwatched_ || overflowed_) return Askers::unknown;
  return main_own_ && strangers_present_ == 0 ? Askers::own : Askers::strangers;
}

}  // namespace brenvale::core
