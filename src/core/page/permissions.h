// What a page may do beyond showing itself: the answer to every permission the engine asks
// the program for, who may start media with sound on its own, and which origins see web
// notifications granted from their first script on. The table is the one place where these
// decisions are written down; the README repeats it for users.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/allow_list.h"
#include "core/page/frames.h"

namespace brenvale::core {

// The permissions the engine asks for.
enum class Permission {
  notifications,        // web notifications (Notification, registration.showNotification)
  camera_microphone,    // getUserMedia
  screen_sharing,       // getDisplayMedia
  device_info,          // labels and ids of cameras and microphones (enumerateDevices)
  clipboard_read,       // navigator.clipboard.read() outside a paste by the user
  pointer_lock,         // requestPointerLock
  geolocation,          // navigator.geolocation
  media_key_system,     // encrypted media (requestMediaKeySystemAccess)
  website_data_access,  // a frame of another site asking for its own cookies (requestStorageAccess)
  media_plugins,        // installing missing media plug-ins
};

// Where the asking document is, as far as the engine tells.
enum class Asker {
  built_in,       // the program's own pages under the asset scheme
  allowed_panel,  // a remote origin that the allow-list grants the bridge
  other,          // anything else: another origin, a sign-in page
};

enum class Decision { grant, refuse };

struct PermissionRule {
  Permission permission;
  std::string_view what;  // as the README names it
  Decision built_in;
  Decision allowed_panel;
  Decision other;
  std::string_view why;
};

// Every permission with its decision. Notifications are the exception: their row says what
// the allow-list gives by default, and `decide` asks the allow-list itself.
std::span<const PermissionRule> permission_rules();

// Where a document of `origin` stands ("null" and unparseable text: other).
Asker asker_of(const config::AllowList& list, std::string_view origin);

// The decision for one request. `holds_notification_grant` is whether the asker's origin
// holds the notification permission of the allow-list.
Decision decide(Permission permission, Asker asker, bool holds_notification_grant);

// The answer to navigator.permissions.query(). The engine answers a frame's camera and
// microphone queries itself (by the page's allow attributes) but asks a frame's notification
// query as the page around it: where a stranger could be asking (`askers`), the answer is
// the one a stranger's request gets.
Decision decide_query(Permission permission, Asker asker, bool holds_notification_grant,
                      Askers askers);

// The allow-list's command whose grant carries web notifications.
inline constexpr std::string_view kNotificationCommand = "plugin:notification|notify";

// The permission that a name of navigator.permissions.query() stands for; nullopt for names
// the program leaves to the engine. (The engine asks only about these: it answers location
// itself and knows no query for screen sharing or clipboard reads.)
std::optional<Permission> permission_named(std::string_view query_name);

// Media with sound may start without a user gesture.
enum class Autoplay { with_sound, muted_only };
Autoplay autoplay_for(Asker asker);

// The origins ("scheme://host[:port]") to which the allow-list gives `command`: the asset
// scheme's own for a local grant, the origin of each remote "origin/*" pattern. Patterns of
// another shape name no single origin and are left out.
std::vector<std::string> origins_granted(const config::AllowList& list, std::string_view command);

}  // namespace brenvale::core
