#include "bridge/commands.h"

#include "bridge/arguments.h"
#include "bridge/records.h"
#include "bridge/rejections.h"
#include "config/panel_url.h"

namespace brenvale::bridge::commands {
namespace {

using nlohmann::json;

// The argument `key` of `command`, converted; the error is the whole rejection text.
template <class T>
Result<T> argument(const json& args, std::string_view command, std::string_view key,
                   Result<T> (*convert)(const json&)) {
  auto member = args.find(key);
  if (member == args.end()) {
    return Error{invalid_args_text(command, key, missing_key_reason(command, key))};
  }
  Result<T> value = convert(*member);
  if (!value) return Error{invalid_args_text(command, key, value.error().message)};
  return value;
}

Reply subscription(const json& args, std::string_view command) {
  auto event = argument<std::string>(args, command, "event", to_text);
  if (!event) return Reply::reject(event.error().message);
  return Reply::resolve("null");
}

std::string panel_url(const Context& context) {
  return config::resolve_panel_url(context.config.default_panel_origin);
}

// The launcher badge and the tray, whichever call sets them: each shows what the panel said
// last. A launcher entry carries numbers only: a badge without a count shows 1 there, and the
// tray says that something is new without a number.
void show_unread(const core::Facilities& f, std::optional<std::uint64_t> count) {
  if (f.badge) f.badge->set_count(count.value_or(1));
  if (f.tray) f.tray->set_unread_count(count);
}

}  // namespace

Reply desktop_info(const json& /*args*/, Context context) {
  DesktopInfo info;
  info.version = context.config.version.to_string();
  info.platform = std::string(kPlatformName);
  info.target = panel_url(context);
  info.autostart = core::launch_at_login_on(context.facilities);
  return Reply::resolve(to_json(info));
}

Reply desktop_target(const json& /*args*/, Context context) {
  return Reply::resolve(json_string(panel_url(context)));
}

Reply desktop_notify(const json& args, Context context) {
  auto payload = argument<NotifyPayload>(args, "desktop_notify", "payload", to_notify_payload);
  if (!payload) return Reply::reject(payload.error().message);
  NotifyPayload& p = payload.value();
  const core::Facilities& f = context.facilities;
  if (f.window) f.window->request_attention(p.urgent);
  if (!f.notifications) return Reply::reject(core::not_available("the notification service").message);
  auto posted = f.notifications->notify(std::move(p.title), std::move(p.body), std::move(p.route));
  if (!posted) return Reply::reject(posted.error().message);
  return Reply::resolve("null");
}

Reply desktop_set_unread(const json& args, Context context) {
  auto count = argument<std::uint32_t>(args, "desktop_set_unread", "count", to_u32);
  if (!count) return Reply::reject(count.error().message);
  show_unread(context.facilities, count.value());
  return Reply::resolve("null");
}

Reply desktop_set_app_badge(const json& args, Context context) {
  auto contents = argument<std::optional<std::uint64_t>>(args, kSetAppBadge, "contents",
                                                         to_badge_contents);
  if (!contents) return Reply::reject(contents.error().message);
  show_unread(context.facilities, contents.value());
  return Reply::resolve("null");
}

// The kit never changes while the program runs: serialised once, on the first call.
Reply desktop_offline_kit(const json& /*args*/, Context /*context*/) {
  static const std::string kit = to_json(builtin_offline_kit());
  return Reply::resolve(kit);
}

Reply desktop_set_autostart(const json& args, Context context) {
  auto enabled = argument<bool>(args, "desktop_set_autostart", "enabled", to_bool);
  if (!enabled) return Reply::reject(enabled.error().message);
  const core::Facilities& f = context.facilities;
  if (!f.launch_at_login) return Reply::reject(core::not_available("launch at login").message);
  Result<void> changed = enabled.value() ? f.launch_at_login->enable() : f.launch_at_login->disable();
  // The tray's "Open at Login" shows the state as it is now, changed or not.
  const bool on = core::launch_at_login_on(f);
  if (f.tray) f.tray->set_autostart_checked(on);
  if (!changed) return Reply::reject(changed.error().message);
  return Reply::resolve(on ? "true" : "false");
}

Reply desktop_print(const json& /*args*/, Context context) {
  if (context.facilities.window) context.facilities.window->print_page();
  return Reply::resolve("null");
}

Reply event_listen(const json& args, Context /*context*/) {
  return subscription(args, kEventListen);
}

Reply event_unlisten(const json& args, Context /*context*/) {
  return subscription(args, kEventUnlisten);
}

}  // namespace brenvale::bridge::commands
