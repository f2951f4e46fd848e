// The engine's developer tools ("Inspect Element" and the inspector) are off unless the
// environment asks for them: BRENVALE_DEVTOOLS=1.
#pragma once

#include <optional>
#include <string_view>

namespace brenvale::core {

inline constexpr std::string_view kDeveloperToolsVariable = "BRENVALE_DEVTOOLS";

struct DeveloperTools {
  bool enabled = false;
  bool value_unknown = false;  // set to something other than 1 or 0: off, and worth a log line
};

// From the variable's value (unset: off).
DeveloperTools developer_tools_from(std::optional<std::string_view> value);
DeveloperTools developer_tools_from_environment();

}  // namespace brenvale::core
