// A bridge request as a page can shape it: the caller's origin, the command name and the
// body bytes, through the access decision, the command table and the argument conversion.
//
// Input: origin "\n" command "\n" body (the body is everything after the second "\n").
#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "bridge/dispatcher.h"
#include "config/config.h"
#include "fuzz_input.h"

namespace {

using namespace brenvale;
using brenvale::fuzz::check;
using nlohmann::json;

// Stands in for the window, tray, notification server and autostart entry; counts what the
// handlers asked of it. A broken desktop fails everything that can fail.
class CountingDesktop : public core::Window,
                        public core::LaunchAtLogin,
                        public core::Notifications,
                        public core::UnreadBadge,
                        public core::Tray {
 public:
  explicit CountingDesktop(bool broken) : broken_(broken) {}

  mutable int effects = 0;
  core::Facilities facilities() { return {this, this, this, this, this}; }

  Result<bool> is_enabled() const override {
    if (broken_) return Error{"cannot tell"};
    return autostart_;
  }
  Result<void> enable() const override { return change_autostart(true); }
  Result<void> disable() const override { return change_autostart(false); }
  void request_attention(bool) override { ++effects; }
  Result<void> notify(std::string, std::string, std::optional<std::string>) override {
    ++effects;
    if (broken_) return Error{"the notification worker could not start"};
    return {};
  }
  void set_count(std::uint64_t) override { ++effects; }
  void set_unread_count(std::optional<std::uint64_t>) override { ++effects; }

  void show_main_window() override { ++effects; }
  void eval_script(std::string) override { ++effects; }
  void emit_event(std::string, std::string) override { ++effects; }
  void exit(int) override { ++effects; }
  void set_autostart_checked(bool) override { ++effects; }
  bool has_host() const override { return true; }

 private:
  Result<void> change_autostart(bool on) const {
    ++effects;
    if (broken_) return Error{"the autostart folder is read-only"};
    autostart_ = on;
    return {};
  }

  bool broken_;
  mutable bool autostart_ = false;
};

const config::Materialised& materialised() {
  static const std::unique_ptr<const config::Materialised> instance = config::materialise();
  return *instance;
}

// Every reply is one JSON value; a rejection is a JSON string.
json check_reply(const bridge::Reply& reply) {
  json value = json::parse(reply.json, nullptr, /*allow_exceptions=*/false);
  check(!value.is_discarded(), "a reply is valid JSON");
  if (!reply.resolved) check(value.is_string(), "a rejection is a JSON string");
  return value;
}

// What each command resolves with once its arguments were taken, and whether it may still
// be rejected.
void check_outcome(std::string_view command, const bridge::Reply& reply, const json& value,
                   bool broken) {
  if (command == "desktop_info") {
    check(reply.resolved, "desktop_info never fails");
    check(value.is_object() && value.size() == 4 && value["version"].is_string() &&
              value["platform"] == "linux" && value["target"].is_string() &&
              value["autostart"].is_boolean(),
          "desktop_info answers a DesktopInfo");
    if (broken) check(value["autostart"] == false, "an unknown autostart state reads as off");
  } else if (command == "desktop_target") {
    check(reply.resolved && value.is_string(), "desktop_target answers the panel URL");
  } else if (command == "desktop_offline_kit") {
    check(reply.resolved && value.is_object() && value.size() == 3 &&
              value["player"].is_string() && value["ui"].is_string() &&
              value["animation"].is_string(),
          "desktop_offline_kit answers the kit");
  } else if (command == "desktop_set_unread") {
    check(reply.resolved && value.is_null(), "desktop_set_unread fails only on its arguments");
  } else if (command == "desktop_set_autostart") {
    if (reply.resolved) check(value.is_boolean() && !broken, "desktop_set_autostart answers a boolean");
  } else if (command == "desktop_notify") {
    if (reply.resolved) check(value.is_null() && !broken, "desktop_notify answers null");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view rest = fuzz::as_text(data, size);
  const std::string origin(fuzz::take_line(rest));
  const std::string_view command = fuzz::take_line(rest);
  const std::string_view body = rest;

  const config::Materialised& m = materialised();
  const config::Caller caller{origin, "main"};

  // The whole path: access decision, then the table.
  {
    CountingDesktop desktop(/*broken=*/false);
    const bridge::Reply reply =
        bridge::handle_request(m.allow_list, caller, command, body, {m.config, desktop.facilities()});
    check_reply(reply);
    const bool allowed = config::allows(m.allow_list, command, caller);
    if (command == "desktop_bridge_ready") check(!allowed, "desktop_bridge_ready is never granted");
    if (!allowed) {
      // (Bytes of the name that are not UTF-8 reach the page as U+FFFD.)
      const std::string text = "Command " + std::string(command) + " not allowed by ACL";
      check(!reply.resolved && reply.json == bridge::Reply::reject(text).json,
            "a refused call gets the ACL text");
      check(desktop.effects == 0, "a refused call touches nothing");
    }
  }

  // The table alone, whatever the origin, so that argument conversion is reached directly;
  // once with a desktop that works and once with one where everything fails.
  for (const bool broken : {false, true}) {
    CountingDesktop desktop(broken);
    const auto reply = bridge::dispatch(command, body, {m.config, desktop.facilities()});
    if (!reply) return 0;
    const json value = check_reply(*reply);
    // A body that is not a JSON object, or an argument that does not convert, is refused
    // before the handler runs.
    if (!reply->resolved && value.get<std::string>().starts_with("invalid args")) {
      check(desktop.effects == 0, "a call with bad arguments runs no handler");
      continue;
    }
    check_outcome(command, *reply, value, broken);
  }
  return 0;
}
