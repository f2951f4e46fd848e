// The notifications of downloads: one that can cancel a download that runs a while, and one
// at the end that names the file, with "Open" and "Show in folder" when it was saved, or says
// why it was not.
#pragma once

#include <functional>
#include <string>

#include "platform/gtk/downloads/downloads.h"

namespace brenvale::platform::gtk {

// Any thread.
void notify_download_end(const DownloadEnd& end);

// "Downloading" with the file's name and a "Cancel" button, which runs `cancel` on the main
// thread. Returns what takes the notification back (any thread).
std::function<void()> notify_download_running(const std::string& name, std::function<void()> cancel);

}  // namespace brenvale::platform::gtk
