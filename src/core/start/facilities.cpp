/*
 * Helpers for facilities that may be absent or fail.
 */
#include "core/start/facilities.h"

#include "core/start/log.h"

namespace brenvale::core {

Error not_available(std::string_view facility) {
  return Error{std::string(facility) + " is not available"};
}

bool launch_at_login_on(const Facilities& facilities) {
  if (!facilities.launch_at_login) return false;
  Result<bool> on = facilities.launch_at_login->is_enabled();
  if (!on) log::expected("launch at login counts as off: " + on.error().message);
  // An error is reduced to off, so callers get a plain bool and need no error path.
  return on.value_or(false);
}

}  // namespace brenvale::core
