/*
 * Reads one environment variable as a switch: only the exact text "1" enables the tools, and an
 * empty value counts as unset.
 */
#include "core/engine/developer_tools.h"

#include <cstdlib>
#include <string>

namespace brenvale::core {

DeveloperTools developer_tools_from(std::optional<std::string_view> value) {
  if (!value || value->empty() || *value == "0") return {};
  if (*value == "1") return {true, false};
  return {false, true};
}

DeveloperTools developer_tools_from_environment() {
  // getenv needs a terminated string, which string_view does not promise.
  const char* value = std::getenv(std::string(kDeveloperToolsVariable).c_str());
  return developer_tools_from(value ? std::optional<std::string_view>(value) : std::nullopt);
}

}  // namespace brenvale::core
