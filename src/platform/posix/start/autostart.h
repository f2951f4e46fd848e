// Launch at login through the XDG autostart entry $XDG_CONFIG_HOME/autostart/Brenvale.desktop
// (named after the product), which starts this executable with --minimized.
#pragma once

#include <filesystem>
#include <string>

#include "base/result.h"
#include "core/start/facilities.h"

namespace brenvale::platform::posix {

class Autostart final : public core::LaunchAtLogin {
 public:
  // The entry at `entry_path` starting `executable` (an absolute, canonical path), named after
  // the product. With an empty `entry_path` every operation fails with "launch at login is
  // not available: ...".
  Autostart(std::filesystem::path entry_path, std::string executable, std::string product_name);

  // The product's entry for this user (in the configuration folder, XDG_CONFIG_HOME or
  // ~/.config) and this running executable (the canonical path of /proc/self/exe, so a
  // symbolic link or a relative start is resolved).
  static Result<Autostart> for_this_program(std::string product_name);
  // The same, or, when there is none, one whose every operation says why.
  static Autostart for_this_program_or_why_not(std::string product_name);

  // Whether the entry exists, starts this executable and is not switched off (Hidden=true or
  // X-GNOME-Autostart-enabled=false). No entry is "off"; an unreadable one is an error.
  Result<bool> is_enabled() const override;
  // Writes the entry: a new file beside it, then renamed over it, so a reader sees the old
  // entry or the new one and never a part. Creates the missing folders.
  Result<void> enable() const override;
  // Removes the entry; an absent entry is fine.
  Result<void> disable() const override;

  const std::filesystem::path& entry_path() const { return entry_path_; }
  const std::string& executable() const { return executable_; }

 private:
  Error unavailable() const;

  std::filesystem::path entry_path_;
  std::string executable_;
  std::string product_name_;
  std::string why_unavailable_ = "no configuration folder";  // without an entry path
};

}  // namespace brenvale::platform::posix
