// The tray as the rest of the program sees it, with a line about running downloads kept under
// whatever the unread count last said.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/downloads.h"
#include "core/facilities.h"

namespace brenvale::core {

class TrayWithDownloads final : public Tray {
 public:
  TrayWithDownloads(Tray& tray, std::string tooltip) : tray_(tray), tooltip_(std::move(tooltip)) {}

  void set_tooltip(std::string text) override {
    tooltip_ = std::move(text);
    show();
  }
  void set_autostart_checked(bool checked) override { tray_.set_autostart_checked(checked); }
  bool has_host() const override { return tray_.has_host(); }

  void set_downloads(std::vector<RunningDownload> running) {
    running_ = std::move(running);
    show();
  }

 private:
  void show() { tray_.set_tooltip(tooltip_with_downloads(tooltip_, running_)); }

  Tray& tray_;
  std::string tooltip_;
  std::vector<RunningDownload> running_;
};

}  // namespace brenvale::core
