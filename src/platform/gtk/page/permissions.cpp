/*
 * Answers the engine's questions about what a page may do, without ever prompting the user. A
 * request or query is first mapped to a core::Permission, then the rules in core decide from the
 * allow list and an origin, and the answer goes back within the same signal. Notification grants
 * are also handed over in advance, when the context asks for them. The handlers carry a plain
 * pointer to the object, and the context, view and allow list are only borrowed, so all three must
 * outlive it.
 */
#include "platform/gtk/page/permissions.h"

#include <optional>

#include "core/start/log.h"
#include "core/page/permissions.h"
#include "core/start/startup.h"
#include "platform/gtk/start/glib_ptr.h"

namespace brenvale::platform::gtk {
namespace {

// Sorts a request by its GObject type. A type not listed gives no value, which on_permission()
// refuses.
std::optional<core::Permission> permission_of(WebKitPermissionRequest* request) {
  using core::Permission;
  if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) return Permission::notifications;
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    // The engine uses one request type for screen capture and for camera or microphone, so the
    // request itself has to be asked which it is.
    return webkit_user_media_permission_is_for_display_device(
               WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request))
               ? Permission::screen_sharing
               : Permission::camera_microphone;
  }
  if (WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request)) return Permission::device_info;
  if (WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request)) return Permission::clipboard_read;
  if (WEBKIT_IS_POINTER_LOCK_PERMISSION_REQUEST(request)) return Permission::pointer_lock;
  if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request)) return Permission::geolocation;
  if (WEBKIT_IS_MEDIA_KEY_SYSTEM_PERMISSION_REQUEST(request)) return Permission::media_key_system;
  if (WEBKIT_IS_WEBSITE_DATA_ACCESS_PERMISSION_REQUEST(request)) {
    return Permission::website_data_access;
  }
  if (G_TYPE_CHECK_INSTANCE_TYPE(request,
                                 webkit_install_missing_media_plugins_permission_request_get_type())) {
    return Permission::media_plugins;
  }
  return std::nullopt;
}

// Words for the log. A permission without a rule in the table still gets a text, so the log line
// is never left without one.
std::string_view what(core::Permission permission) {
  for (const core::PermissionRule& rule : core::permission_rules()) {
    if (rule.permission == permission) return rule.what;
  }
  return "an unknown permission";
}

// The web notification permission has no setting of its own: an origin holds it when the allow
// list lets that origin, in the main window, call the notification command.
bool holds_notification_grant(const config::AllowList& list, const std::string& origin) {
  return config::allows(list, core::kNotificationCommand,
                        config::Caller{origin, std::string(core::kMainWindowLabel)});
}

// Used for requests only. A query goes to core::decide_query instead, which also weighs who could
// be asking.
core::Decision decision_for(const config::AllowList& list, core::Permission permission,
                            const std::string& origin) {
  return core::decide(permission, core::asker_of(list, origin),
                      holds_notification_grant(list, origin));
}

// Owns the list and a reference to each origin in it for the length of one call. Copying is ruled
// out because two owners would free the same list twice.
struct OriginList {
  GList* list = nullptr;
  OriginList() = default;
  OriginList(const OriginList&) = delete;
  OriginList& operator=(const OriginList&) = delete;
  ~OriginList() { g_list_free_full(list, reinterpret_cast<GDestroyNotify>(webkit_security_origin_unref)); }
  void add(const std::string& origin) {
    WebKitSecurityOrigin* security = webkit_security_origin_new_for_uri((origin + "/").c_str());
    if (security) list = g_list_append(list, security);
  }
};

}  // namespace

PagePermissions::PagePermissions(const Setup& setup)
    : context_(setup.context),
      view_(setup.view),
      allow_list_(setup.allow_list),
      page_origin_(setup.page_origin),
      askers_(setup.askers) {
  // This has to be connected before the first web process starts, or that process would run its
  // pages without the granted origins.
  g_signal_connect(context_, "initialize-notification-permissions",
                   G_CALLBACK(on_initialize_notifications), this);
  g_signal_connect(view_, "permission-request", G_CALLBACK(on_permission), this);
  g_signal_connect(view_, "query-permission-state", G_CALLBACK(on_query), this);
}

PagePermissions::~PagePermissions() {
  // Each handler was connected with this object as its data, so one call for each sender removes
  // them all.
  g_signal_handlers_disconnect_by_data(context_, this);
  g_signal_handlers_disconnect_by_data(view_, this);
}

WebKitWebsitePolicies* PagePermissions::new_default_policies() {
  // The caller owns the returned object. Muted media may start by itself under it; PagePolicy
  // replaces the rule for a navigation whose verdict names one.
  return webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW_WITHOUT_SOUND,
                                                   nullptr);
}

// Asked once for each web process before it runs a page: what Notification.permission says
// from the first script on, with no prompt.
void PagePermissions::on_initialize_notifications(WebKitWebContext* context, gpointer self) {
  auto* permissions = static_cast<PagePermissions*>(self);
  OriginList allowed;
  // Reads the same command as holds_notification_grant(), so this list and the later answers rest
  // on the same entries. With no origin granted the list stays null, which is a valid empty GList.
  const auto granted = core::origins_granted(permissions->allow_list_, core::kNotificationCommand);
  for (const std::string& origin : granted) allowed.add(origin);
  // Every other origin reads "default": the engine knows of no "everyone else" (a list here
  // reaches only web processes started later), and no script of the program's runs in a page
  // or frame of another origin to say otherwise. Whatever such an origin asks is refused.
  webkit_web_context_initialize_notification_permissions(context, allowed.list, nullptr);
}

gboolean PagePermissions::on_permission(WebKitWebView*, WebKitPermissionRequest* request,
                                        gpointer self) {
  auto* permissions = static_cast<PagePermissions*>(self);
  // Read anew for each request, since the main frame may have moved to another document since the
  // last one.
  const std::string origin = permissions->page_origin_();
  const auto permission = permission_of(request);
  // An unknown permission stops at the first test, so the empty optional is never read and the
  // request is refused.
  const bool grant =
      permission &&
      decision_for(permissions->allow_list_, *permission, origin) == core::Decision::grant;
  log::expected(std::string(permission ? what(*permission) : "an unknown permission") +
                (grant ? " granted to " : " refused to ") + origin);
  if (grant) {
    webkit_permission_request_allow(request);
  } else {
    webkit_permission_request_deny(request);
  }
  // The request has been answered above; TRUE keeps the engine's default handler from answering it
  // too.
  return TRUE;
}

// navigator.permissions.query(): the same answer the request would get, for the origin the
// engine names, or a stranger's where one could be asking (core::decide_query).
gboolean PagePermissions::on_query(WebKitWebView*, WebKitPermissionStateQuery* query,
                                   gpointer self) {
  auto* permissions = static_cast<PagePermissions*>(self);
  const auto permission =
      core::permission_named(to_string(webkit_permission_state_query_get_name(query)));
  // A name outside the table has no rule here, so the query is left unfinished for the engine.
  if (!permission) return FALSE;  // the engine's own answer
  WebKitSecurityOrigin* security = webkit_permission_state_query_get_security_origin(query);
  GCharPtr text(security ? webkit_security_origin_to_string(security) : nullptr);
  // "null" is how the web writes an opaque origin, such as that of a sandboxed frame. A query
  // without an origin is treated the same way, so both are looked up under that name.
  const std::string origin = text ? text.get() : "null";
  const bool grant =
      core::decide_query(*permission, core::asker_of(permissions->allow_list_, origin),
                         holds_notification_grant(permissions->allow_list_, origin),
                         permissions->askers_()) == core::Decision::grant;
  // The state is granted or denied, never "prompt", because a request would be settled without
  // asking the user. The query must be finished before TRUE claims it.
  webkit_permission_state_query_finish(
      query, grant ? WEBKIT_PERMISSION_STATE_GRANTED : WEBKIT_PERMISSION_STATE_DENIED);
  return TRUE;
}

}  // namespace brenvale::platform::gtk
