// "Show in folder": the file manager selects the file (org.freedesktop.FileManager1
// ShowItems); without a file manager on the bus, the folder opens with its default program.
#pragma once

#include <filesystem>

namespace brenvale::platform::gtk {

// Asynchronous; callable on the main thread only.
void show_in_folder(const std::filesystem::path& file);

}  // namespace brenvale::platform::gtk
