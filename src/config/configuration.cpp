/*
 * Finds a window by exact label, first match winning; the pointer refers into `windows`.
 */
#include "config/config.h"

namespace brenvale::config {

const WindowEntry* Configuration::window(std::string_view label) const {
  for (const WindowEntry& entry : windows) {
    if (entry.label == label) return &entry;
  }
  return nullptr;
}

}  // namespace brenvale::config
