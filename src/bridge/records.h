// The records that cross the bridge, with their JSON forms: no whitespace, fields in the
// order the pages expect.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace brenvale::bridge {

// The result of desktop_info.
struct DesktopInfo {
  std::string version;
  std::string platform;
  std::string target;
  bool autostart = false;
};

// The argument `payload` of desktop_notify.
struct NotifyPayload {
  std::string title;
  std::string body;                  // empty when absent
  std::optional<std::string> route;  // absent and null alike
  bool urgent = false;
};

// The result of desktop_offline_kit: the three texts a page needs to show the offline
// screen without a network.
struct OfflineKit {
  std::string_view player;     // lottie_light.min.js
  std::string_view ui;         // offline-ui.js
  std::string_view animation;  // offline.json, as text
};

// The event a click on a notification sends the page, and its payload.
inline constexpr std::string_view kOpenRouteEvent = "desktop://open-route";
struct OpenRoutePayload {
  std::optional<std::string> route;
};

// The operating system the program was built for, as desktop_info reports it.
inline constexpr std::string_view kPlatformName = "linux";

// The offline kit from the texts compiled into the program.
OfflineKit builtin_offline_kit();

std::string to_json(const DesktopInfo& info);        // {"version","platform","target","autostart"}
std::string to_json(const OfflineKit& kit);          // {"player","ui","animation"}
std::string to_json(const OpenRoutePayload& payload);  // {"route"}

// A JSON string holding the text; bytes that are not UTF-8 become U+FFFD.
std::string json_string(std::string_view text);

// The script that hands an event to the page's listeners, run in the main frame: it does
// nothing unless the document there is still of `page_origin` (it may have changed since the
// shell last looked). `payload_json` is one of the records' JSON forms above, put in as it is.
std::string event_delivery_script(std::string_view page_origin, std::string_view event,
                                  std::string_view payload_json);

}  // namespace brenvale::bridge
