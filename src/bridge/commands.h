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

// Event subscriptions live in the page; the shell checks the page's origin again on each
// delivery, so these only check the arguments.
Reply event_listen(const nlohmann::json& args, Context context);
Reply event_unlisten(const nlohmann::json& args, Context context);

}  // namespace brenvale::bridge::commands
