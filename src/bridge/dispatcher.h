// The bridge's command table: byte-exact names, typed arguments, exact rejection texts.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "config/allow_list.h"
#include "config/config.h"
#include "core/start/facilities.h"

namespace brenvale::bridge {

// One answer per request: resolve the page's promise with `json`, or reject it with `json`
// (a JSON string holding the error text).
struct Reply {
  bool resolved = false;
  std::string json;

  static Reply resolve(std::string json_value);
  static Reply reject(std::string_view text);
};

// What the panel's navigator.setAppBadge() and clearAppBadge() call, and its window.print().
inline constexpr std::string_view kSetAppBadge = "desktop_set_app_badge";
inline constexpr std::string_view kPrint = "desktop_print";

// The page's event subscriptions.
inline constexpr std::string_view kEventListen = "plugin:event|listen";
inline constexpr std::string_view kEventUnlisten = "plugin:event|unlisten";

struct Context {
  const config::Configuration& config;
  const core::Facilities& facilities;
};

// Runs the command when the name is in the table; nullopt when it is not (not handled).
// `args` is the request body: the JSON argument object as the page sent it.
std::optional<Reply> dispatch(std::string_view command, std::string_view args, Context context);

// The whole IPC path: the access decision, then dispatch, then "not found".
Reply handle_request(const config::AllowList& allow_list, const config::Caller& caller,
                     std::string_view command, std::string_view args, Context context);

}  // namespace brenvale::bridge
