/*
 * Answers permission requests from a fixed table, after sorting the asking origin into one of
 * three kinds. asker_of() gives the kind and decide() picks the matching column. Notifications
 * take another path: their answer comes from the caller's grant flag, and decide_query() can
 * withdraw it when a stranger may be in the page. Everything here works from its arguments and
 * constants, so no order of calls is needed.
 */
#include "core/page/permissions.h"

#include <algorithm>
#include <array>

#include "core/start/startup.h"

namespace brenvale::core {
namespace {

// Being granted this command is what makes an origin the panel in asker_of(), so the allow-list
// entry for it also opens the panel column of the table and sound on autoplay.
constexpr std::string_view kPanelCommand = "desktop_info";

constexpr Decision G = Decision::grant;
constexpr Decision R = Decision::refuse;

// The three decisions in a row stand for built_in, allowed_panel and other, in that order. They
// share one type, so swapped columns would still compile.
constexpr std::array kRules = {
    PermissionRule{Permission::notifications, "notifications", G, G, R,
                   "origins holding the notification permission of the allow-list; granted "
                   "before the first script runs, so no page ever prompts"},
    PermissionRule{Permission::camera_microphone, "camera and microphone", R, G, R,
                   "the panel's calls"},
    PermissionRule{Permission::screen_sharing, "screen sharing", R, G, R,
                   "sharing a screen in a call; the desktop's screen-cast portal picks what "
                   "is shared"},
    PermissionRule{Permission::device_info, "device names (enumerateDevices)", R, G, R,
                   "choosing a camera or microphone for a call"},
    PermissionRule{Permission::clipboard_read, "clipboard read by script", R, R, R,
                   "a frame of another origin asks as the page around it, so a grant to the "
                   "panel would let any frame read what the user copied; a paste by the user "
                   "needs no permission, so the composer still takes pasted text and images"},
    PermissionRule{Permission::pointer_lock, "pointer lock", R, R, R,
                   "a frame of another origin asks as the page around it and could hide the "
                   "pointer from the user; the panel needs none"},
    PermissionRule{Permission::geolocation, "location", R, R, R,
                   "the panel needs no location, and the desktop has no location service to "
                   "ask"},
    PermissionRule{Permission::media_key_system, "encrypted media (DRM)", R, R, R,
                   "the panel plays no protected media"},
    PermissionRule{Permission::website_data_access, "storage access for embedded sites", R, R,
                   R, "embedded pages of other sites stay without their cookies"},
    PermissionRule{Permission::media_plugins, "installing media plug-ins", R, R, R,
                   "the program installs nothing; the package brings its codecs"},
};

}  // namespace

// The span points into the constant table, so it stays valid for the whole run.
std::span<const PermissionRule> permission_rules() { return kRules; }

Asker asker_of(const config::AllowList& list, std::string_view origin) {
  // Local origins are settled first, so the built-in pages keep their own column even if the
  // allow-list grants them the panel's command.
  if (config::is_local_origin(origin)) return Asker::built_in;
  // The panel is where the allow-list lets a page ask the shell about itself.
  const config::Caller caller{std::string(origin), std::string(kMainWindowLabel)};
  return config::allows(list, kPanelCommand, caller) ? Asker::allowed_panel : Asker::other;
}

Decision decide(Permission permission, Asker asker, bool holds_notification_grant) {
  if (permission == Permission::notifications) {
    return holds_notification_grant ? Decision::grant : Decision::refuse;
  }
  for (const PermissionRule& rule : kRules) {
    if (rule.permission != permission) continue;
    switch (asker) {
      case Asker::built_in: return rule.built_in;
      case Asker::allowed_panel: return rule.allowed_panel;
      case Asker::other: return rule.other;
    }
  }
  // Reached when a permission has no row: one added to the enum but not to the table is refused.
  return Decision::refuse;
}

Decision decide_query(Permission permission, Asker asker, bool holds_notification_grant,
                      Askers askers) {
  // A panel that holds the grant but has one stranger's frame gets refuse here, and so does a page
  // whose frames are unknown. A camera query in the same page goes on to the table unchanged.
  if (permission == Permission::notifications && askers != Askers::own) {
    // The false does the refusing, since decide() does not look at the asker for notifications.
    return decide(permission, Asker::other, false);
  }
  return decide(permission, asker, holds_notification_grant);
}

std::optional<Permission> permission_named(std::string_view query_name) {
  struct Name {
    std::string_view name;
    Permission permission;
  };
  // Camera and microphone share one permission, so a query for either gets the same answer.
  static constexpr std::array kNames = {
      Name{"notifications", Permission::notifications},
      Name{"camera", Permission::camera_microphone},
      Name{"microphone", Permission::camera_microphone},
  };
  const auto* found = std::find_if(kNames.begin(), kNames.end(),
                                   [&](const Name& n) { return n.name == query_name; });
  if (found == kNames.end()) return std::nullopt;
  return found->permission;
}

Autoplay autoplay_for(Asker asker) {
  // Built-in pages get muted_only as well; sound is for the panel alone.
  return asker == Asker::allowed_panel ? Autoplay::with_sound : Autoplay::muted_only;
}

std::vector<std::string> origins_granted(const config::AllowList& list,
                                         std::string_view command) {
  std::vector<std::string> origins;
  auto grants = list.commands.find(command);
  if (grants == list.commands.end()) return origins;
  for (const config::Grant& grant : grants->second) {
    std::string origin;
    // A local grant is looked at before its pattern, and the pattern is then ignored.
    if (grant.local) {
      origin = std::string(config::kLocalOrigin);
    } else if (auto named = config::pattern_origin(grant.url_pattern)) {
      origin = std::move(*named);
    } else {
      continue;
    }
    // Two grants can name the same origin, and it is listed once, at the place of the first. The
    // search has to come before the move, which empties the string.
    if (std::find(origins.begin(), origins.end(), origin) == origins.end()) {
      origins.push_back(std::move(origin));
    }
  }
  return origins;
}

}  // namespace brenvale::core
