// The notification at the end of a download: the file's name, with "Open" and "Show in
// folder" when it was saved; a failure is told the same way, without the buttons.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace brenvale::platform::gtk {

// Any thread.
void notify_download_end(const std::string& name, std::optional<std::filesystem::path> file);

}  // namespace brenvale::platform::gtk
