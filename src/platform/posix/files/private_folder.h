// A folder of this user's own in a directory that every user can write to (/tmp): made with
// mode 0700 when missing, and trusted only when it is a real folder (not a link) owned by this
// user that nobody else can enter. Another user who made the name first, or planted a link
// there, must not get to hold or watch what this program puts inside.
#pragma once

#include <string>

#include "base/result.h"

namespace brenvale::platform::posix {

// Ok when `folder` is ready for this user's private files; else why it cannot be trusted.
Result<void> ensure_private_folder(const std::string& folder);

}  // namespace brenvale::platform::posix
