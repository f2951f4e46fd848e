#include "bridge/dispatcher.h"

#include "bridge/arguments.h"
#include "bridge/commands.h"
#include "bridge/records.h"
#include "bridge/rejections.h"

namespace brenvale::bridge {
namespace {

using Handler = Reply (*)(const nlohmann::json& args, Context context);

struct Command {
  std::string_view name;
  Handler handler;
};

constexpr Command kCommands[] = {
    {"desktop_info", commands::desktop_info},
    {"desktop_target", commands::desktop_target},
    {"desktop_notify", commands::desktop_notify},
    {"desktop_set_unread", commands::desktop_set_unread},
    {"desktop_offline_kit", commands::desktop_offline_kit},
    {"desktop_set_autostart", commands::desktop_set_autostart},
    {kSetAppBadge, commands::desktop_set_app_badge},
    {kPrint, commands::desktop_print},
    {kEventListen, commands::event_listen},
    {kEventUnlisten, commands::event_unlisten},
};

// Byte for byte: case matters, nothing is trimmed, a prefix is not the name.
Handler find_handler(std::string_view name) {
  for (const Command& command : kCommands) {
    if (command.name.size() == name.size() && command.name == name) return command.handler;
  }
  return nullptr;
}

}  // namespace

Reply Reply::resolve(std::string json_value) { return Reply{true, std::move(json_value)}; }

Reply Reply::reject(std::string_view text) { return Reply{false, json_string(text)}; }

std::optional<Reply> dispatch(std::string_view command, std::string_view args, Context context) {
  Handler handler = find_handler(command);
  if (!handler) return std::nullopt;
  auto parsed = parse_argument_object(args);
  if (!parsed) return Reply::reject(invalid_body_text(command, parsed.error().message));
  return handler(parsed.value(), context);
}

Reply handle_request(const config::AllowList& allow_list, const config::Caller& caller,
                     std::string_view command, std::string_view args, Context context) {
  if (!config::allows(allow_list, command, caller)) return Reply::reject(not_allowed_text(command));
  if (auto reply = dispatch(command, args, context)) return std::move(*reply);
  return Reply::reject(not_found_text(command));
}

}  // namespace brenvale::bridge
