// The bridge commands. Each takes the parsed argument object and answers once.
#pragma once

#include <nlohmann/json.hpp>

#include "bridge/dispatcher.h"

namespace brenvale::bridge::commands {

Reply desktop_info(const nlohmann::json& args, Context context);
Reply desktop_target(const nlohmann::json& args, Context context);
Reply desktop_notify(const nlohmann::json& args, Context context);
Reply desktop_set_unread(const nlohmann::json& args, Context context);
Reply desktop_offline_kit(const nlohmann::json& args, Context context);
Reply desktop_set_autostart(const nlohmann::json& args, Context context);
// navigator.setAppBadge() and clearAppBadge() of the panel's pages: `contents` a count (0
// clears the badge) or null for a badge without a count.
Reply desktop_set_app_badge(const nlohmann::json& args, Context context);
// The panel's window.print(): the print dialog for the page, without waiting for it.
Reply desktop_print(const nlohmann::json& args, Context context);

// Event subscriptions live in the page; the shell checks the page's origin again on each
// delivery, so these only check the arguments.
Reply event_listen(const nlohmann::json& args, Context context);
Reply event_unlisten(const nlohmann::json& args, Context context);

}  // namespace brenvale::bridge::commands
