/*
 * Builds the main window's web view with the helpers that guard it, and gives the shell its way
 * into the page. Context and script manager come first because the engine's view takes them at
 * creation; the helpers that need the view follow. Many of them get callbacks to this object, so
 * places, origin and policy context are worked out when asked. Afterwards the engine's signals
 * drive it: a commit resets popups, frames and dialogs, a new-window request goes through the
 * guard, and a dead web process leads back to the start screen.
 */
#include "platform/gtk/page/webview.h"

#include <memory>
#include <string_view>

#include "bridge/dispatcher.h"
#include "bridge/records.h"
#include "config/allow_list.h"
#include "config/embedded.h"
#include "config/panel_url.h"
#include "config/url.h"
#include "core/engine/developer_tools.h"
#include "core/start/log.h"
#include "core/page/permissions.h"
#include "core/start/startup.h"
#include "platform/gtk/engine/asset_scheme.h"
#include "platform/gtk/bridge/ipc_bridge_script.h"
#include "platform/gtk/start/main_thread.h"
#include "platform/gtk/page/frames.h"
#include "platform/gtk/page/spelling.h"
#include "platform/gtk/engine/website_data.h"

namespace brenvale::platform::gtk {
namespace {

// Engine features that slow a page down while its window is hidden.
constexpr const char* kHiddenPageThrottling[] = {
    "HiddenPageDOMTimerThrottling",
    "PageVisibilityBasedProcessSuppression",
};

// A page's notifications are shown only if the allow-list grants its origin this command;
// on_show_notification() checks it.
constexpr std::string_view kNotificationGrant = core::kNotificationCommand;

// The shell's own script world: the page's scripts cannot see into it and the page's
// Content-Security-Policy does not govern what runs there.
constexpr std::string_view kShellWorld = "brenvale";

WebKitCacheModel cache_model(core::CacheModel model) {
  switch (model) {
    case core::CacheModel::document_viewer: return WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER;
    case core::CacheModel::document_browser: return WEBKIT_CACHE_MODEL_DOCUMENT_BROWSER;
    case core::CacheModel::web_browser: break;
  }
  // Reached by web_browser and by a value outside the enum, so the function has a result for both.
  return WEBKIT_CACHE_MODEL_WEB_BROWSER;
}

GObjectPtr<WebKitWebContext> make_context(const std::string& identifier,
                                          const core::EngineSettings& engine) {
  auto manager = make_website_data_manager(identifier);
  GObjectPtr<WebKitWebContext> context;
  // The memory limit can be given to a context only as it is created, hence g_object_new with both
  // properties here. Without a limit the plain constructor does, with the same data manager.
  if (engine.memory_limit_mib) {
    std::unique_ptr<WebKitMemoryPressureSettings, void (*)(WebKitMemoryPressureSettings*)>
        pressure(webkit_memory_pressure_settings_new(), webkit_memory_pressure_settings_free);
    webkit_memory_pressure_settings_set_memory_limit(pressure.get(), *engine.memory_limit_mib);
    context = adopt(WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT,
                                                    "website-data-manager", manager.get(),
                                                    "memory-pressure-settings", pressure.get(),
                                                    nullptr)));
  } else {
    context = adopt(webkit_web_context_new_with_website_data_manager(manager.get()));
  }
  webkit_web_context_set_cache_model(context.get(), cache_model(engine.cache));
  return context;
}

// Looks the features up by identifier among those the running engine reports. A name the engine
// does not know matches nothing and is passed over.
void turn_off_hidden_page_throttling(WebKitSettings* settings) {
  WebKitFeatureList* features = webkit_settings_get_all_features();
  for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    const std::string id = to_string(webkit_feature_get_identifier(feature));
    for (const char* name : kHiddenPageThrottling) {
      if (id == name) webkit_settings_set_feature_enabled(settings, feature, FALSE);
    }
  }
  // The features belong to the list, so it is released after the last use of them.
  webkit_feature_list_unref(features);
}

// The notification a page showed, released on the main thread whoever drops it last.
std::shared_ptr<WebKitNotification> hold(WebKitNotification* notification) {
  // This reference is the one the deleter below gives back.
  g_object_ref(notification);
  return std::shared_ptr<WebKitNotification>(notification, [](WebKitNotification* n) {
    run_on_main([n] { g_object_unref(n); });
  });
}

}  // namespace

GObjectPtr<WebKitWebContext> prepare_web_context(const config::Materialised& materialised,
                                                 const core::EngineSettings& engine) {
  // Separate from the WebView constructor so that a caller can prepare the context early and pass
  // it in as setup.context; the constructor calls this itself when none is given.
  auto context = make_context(materialised.config.identifier, engine);
  register_asset_scheme(context.get(), materialised.assets);
  // The start screen's probe and the panel's load go to this host: have it resolved (and the
  // network process running) by then.
  const auto panel = config::parse_url(config::resolve_panel_url(materialised.config.default_panel_origin));
  if (panel && panel->host) webkit_web_context_prefetch_dns(context.get(), panel->host->c_str());
  return context;
}

// The order of construction matters. The manager and its scripts precede the view, document_
// precedes messages_->serve() and the guard that refer to it, and the signals are connected last,
// because their handlers use guard_ and popups_ without checking for null.
WebView::WebView(const Setup& setup)
    : materialised_(setup.materialised),
      entry_(setup.entry),
      notifier_(setup.notifier),
      context_(setup.context ? retain(setup.context)
                             : prepare_web_context(setup.materialised, setup.engine)) {

  auto manager = adopt(webkit_user_content_manager_new());
  messages_ = std::make_unique<IpcMessages>(setup.bridge, manager.get(), kShellWorld);
  // navigator.setAppBadge() and the shell's window.print() exist only where the allow-list
  // lets the page call what they call.
  auto granted = [this](std::string_view command) {
    // Takes the origin from the URL it is asked about and not from page_origin(), because
    // prepare_for() asks before that page is shown.
    return [this, command](const std::string& url) {
      return config::allows(materialised_.allow_list, command,
                            config::Caller{config::origin_of(url), std::string(core::kMainWindowLabel)});
    };
  };
  frames_ = std::make_unique<FramesWatch>(manager.get(), [this] { return places(); });
  // List order is injection order. An empty third field gives the script to all trusted pages,
  // granted() narrows it to those allowed the command, and the final true sends the frames watch
  // to all frames of any page.
  scripts_ = std::make_unique<PageScripts>(
      manager.get(),
      std::vector<PageScript>{
          {std::string(ipc_bridge_script), {}, {}},
          {std::string(ipc_relay_script), kShellWorld, {}},
          {std::string(app_badge_script), {}, granted(bridge::kSetAppBadge)},
          {std::string(page_print_script), {}, granted(bridge::kPrint)},
          {std::string(embedded::refresh_script), {}, {}},
          {std::string(embedded::offline_watch_script), {}, {}},
          {frames_watch_script(places()), kFramesWorld, {}, true}});

  auto settings = adopt(webkit_settings_new());
  webkit_settings_set_enable_webrtc(settings.get(), TRUE);
  webkit_settings_set_enable_media_stream(settings.get(), TRUE);
  // Without a GPU, composited drawing runs on an emulated one: software drawing shows
  // everywhere, with less memory and smoother frames there (core/engine/drawing.h).
  switch (setup.drawing) {
    case core::Drawing::software:
      webkit_settings_set_hardware_acceleration_policy(settings.get(),
                                                       WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
      break;
    case core::Drawing::composited:
      webkit_settings_set_hardware_acceleration_policy(settings.get(),
                                                       WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS);
      break;
    // The engine's own policy stays untouched.
    case core::Drawing::engine_default:
      break;
  }
  // Any value other than "disabled" leaves the engine's throttling as it is.
  if (entry_.background_throttling == "disabled") turn_off_hidden_page_throttling(settings.get());
  const core::DeveloperTools developer_tools = core::developer_tools_from_environment();
  if (developer_tools.value_unknown) {
    log::unexpected(std::string(core::kDeveloperToolsVariable) +
                    " is neither 1 nor 0: the developer tools stay off");
  }
  webkit_settings_set_enable_developer_extras(settings.get(), developer_tools.enabled);

  GObjectPtr<WebKitWebsitePolicies> policies(PagePermissions::new_default_policies());
  // Context, script manager and website policies can be set only at construction, so they are
  // passed as properties here. The view then keeps its own references, and the local ones may end
  // with the constructor.
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_.get(),
                                       "user-content-manager", manager.get(), "settings",
                                       settings.get(), "website-policies", policies.get(),
                                       nullptr));
  // A new widget's reference is floating, and the first container would take it over. Sinking it
  // makes it ours, so the view lives until the destructor's unref even if it leaves its window.
  g_object_ref_sink(view_);
  document_ = std::make_unique<CommittedDocument>(view_);
  messages_->serve(view_, *document_);
  input_watch_ = std::make_unique<UserInputWatch>(GTK_WIDGET(view_), input_);

  drops_ = std::make_unique<DropGuard>(view_);
  popups_ = std::make_unique<SignInPopups>(SignInPopups::Setup{
      [this] { return places(); }, launcher_, *scripts_, input_, [this] { frames_->unwatched(); }});
  // The one connection to the view's policy decisions, in the guard; the order in which the
  // rules vote is core::policy_rules()'s.
  guard_ = std::make_unique<NavigationGuard>(NavigationGuard::Setup{
      view_, *scripts_, [this] { return places(); }, [this] { return policy_context(); },
      launcher_, *document_,
      // The popups' opener goes away with the panel's document.
      [this] { popups_->close_all(); }, [this] { load_start_screen(); }});
  permissions_ = std::make_unique<PagePermissions>(PagePermissions::Setup{
      context_.get(), view_, materialised_.allow_list, [this] { return page_origin(); },
      [this] { return askers(); }});
  dialogs_ = std::make_unique<PageDialogs>(PageDialogs::Setup{
      view_, materialised_.config.product_name, [this] { return askers(); },
      [this] { return page_origin(); }, input_});
  context_menu_ = std::make_unique<ContextMenu>(view_, launcher_, developer_tools.enabled);
  // After the guard's: the page's frames and dialogs start afresh with the document the guard
  // has placed.
  document_->on_commit([this] { committed(); });
  // Connected after the helpers exist, with this as data, which is also what the destructor
  // disconnects by.
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view_, "create", G_CALLBACK(on_create), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_terminated), this);
  g_signal_connect(view_, "show-notification", G_CALLBACK(on_show_notification), this);
  g_signal_connect(view_, "enter-fullscreen", G_CALLBACK(on_enter_fullscreen), this);
  g_signal_connect(view_, "leave-fullscreen", G_CALLBACK(on_leave_fullscreen), this);
}

WebView::~WebView() {
  // Popups go first, while the scripts, launcher and input they refer to still exist. The guard
  // goes before document_ for the same reason.
  popups_.reset();
  dialogs_.reset();
  permissions_.reset();
  guard_.reset();
  drops_.reset();
  input_watch_.reset();
  context_menu_.reset();
  document_.reset();
  messages_.reset();
  frames_.reset();
  // Someone else may still hold the view after our unref, so its handlers must not keep pointing
  // here.
  g_signal_handlers_disconnect_by_data(view_, this);
  g_object_unref(view_);
}

core::PolicyContext WebView::policy_context() const {
  core::PolicyContext context{core::ViewRole::main_window, places()};
  // The allow-list, drops and trip are passed as pointers into this object and its helpers. The
  // context is therefore a snapshot for one decision and must not be kept beyond them.
  context.allow_list = &materialised_.allow_list;
  context.shown = to_string(webkit_web_view_get_uri(view_));
  context.popups_open = popups_->count();
  context.drops = &drops_->dropped();
  context.trip = &guard_->trip();
  context.askers = askers();
  context.now = core::PolicyContext::Clock::now();
  return context;
}

void WebView::committed() {
  popups_->close_all();  // a document that came without a response decision
  // Trust is judged by the URL that was really committed, which after a redirect can differ from
  // the one first asked for.
  frames_->new_page(places().trusted(document_->url()));
  dialogs_->new_page();
}

std::string WebView::start_url() const {
  std::string_view url = entry_.url;
  // An entry with a scheme is used as it stands. Otherwise leading slashes are stripped and one is
  // put back, so "index.html", "/index.html" and "//index.html" all give the local origin followed
  // by "/index.html". An empty entry gives the origin and a slash.
  if (url.find("://") != std::string_view::npos) return std::string(url);
  while (!url.empty() && url.front() == '/') url.remove_prefix(1);
  return std::string(config::kLocalOrigin) + "/" + std::string(url);
}

void WebView::load_start_screen() { webkit_web_view_load_uri(view_, start_url().c_str()); }

void WebView::load_html(const std::string& html, const std::string& base) {
  popups_->close_all();
  // The scripts must be in the manager before the load starts, since they are injected at document
  // start. Trust follows base, the address the HTML is shown under.
  scripts_->prepare_for(base, places().trusted(base));
  webkit_web_view_load_html(view_, html.c_str(), base.c_str());
}

// Computed from the configuration at each call, so callers get a value of their own with nothing
// to keep up to date.
core::PagePlaces WebView::places() const {
  return core::PagePlaces(config::resolve_panel_url(materialised_.config.default_panel_origin),
                          materialised_.allow_list, materialised_.config.sign_in_origins);
}

void WebView::bring_back_if_lost() {
  if (guard_->lost()) load_start_screen();
}

void WebView::eval(const std::string& script) {
  // The shell's own scripts never run in a page that is not its own or the panel's.
  if (guard_->lost() || !places().trusted(to_string(webkit_web_view_get_uri(view_)))) return;
  // Runs in the page's own script world. There is no callback, so the result and any script error
  // are dropped and the caller cannot tell whether the script worked.
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

void WebView::check_connection_now() {
  // Goes through eval(), so nothing is sent while the guard reports the view lost or an untrusted
  // page is shown.
  eval("window.dispatchEvent(new Event('brenvale-connection-check'));");
}

// Answers for the page shown at this moment, so the result must not be kept across a navigation.
bool WebView::allows(std::string_view command) const {
  return config::allows(materialised_.allow_list, command,
                        config::Caller{page_origin(), std::string(core::kMainWindowLabel)});
}

void WebView::emit(const std::string& event, const std::string& payload_json) {
  // An event needs two consents: the page's origin must be allowed to listen, and eval() must
  // accept the page. Otherwise the event is dropped without a word, not queued.
  if (!allows(bridge::kEventListen)) return;
  eval(bridge::event_delivery_script(page_origin(), event, payload_json));
}

void WebView::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  auto* web = static_cast<WebView*>(self);
  // Waits for the first finished load outside the local origin. The flag is set before the work,
  // so the set-up runs once per view even when no dictionary is found.
  if (event == WEBKIT_LOAD_FINISHED && !web->spelling_set_up_ &&
      !config::is_local_origin(web->page_origin())) {
    // Loading the dictionaries takes tens of milliseconds: not on the way to the panel (the
    // start screen has no field to check).
    web->spelling_set_up_ = true;
    set_up_spell_checking(web->context_.get());
  }
}

// A sign-in popup, or what window.open() would show handed out: the shell opens no other
// window.
GtkWidget* WebView::on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer self) {
  auto* web = static_cast<WebView*>(self);
  // Null tells the engine that no window was made, and the page's window.open() gets null as well.
  return web->guard_->new_window(action) ? web->popups_->open(view) : nullptr;
}

void WebView::on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self) {
  // The reason makes no difference: loading anything starts a new web process, and the page that
  // was lost is not reloaded.
  static_cast<WebView*>(self)->load_start_screen();
}

// The engine's own handlers then make the window full screen and back.
gboolean WebView::on_enter_fullscreen(WebKitWebView*, gpointer self) {
  auto* web = static_cast<WebView*>(self);
  if (web->fullscreen_listener_) web->fullscreen_listener_(true);
  // FALSE lets the engine's default handler run after the listener has been told.
  return FALSE;
}

gboolean WebView::on_leave_fullscreen(WebKitWebView*, gpointer self) {
  auto* web = static_cast<WebView*>(self);
  if (web->fullscreen_listener_) web->fullscreen_listener_(false);
  return FALSE;
}

gboolean WebView::on_show_notification(WebKitWebView*, WebKitNotification* notification,
                                       gpointer self) {
  auto* web = static_cast<WebView*>(self);
  // TRUE counts as handled, so the engine does not show the notification either. The FALSE below
  // leaves it to the engine when there is no notifier.
  if (!web->allows(kNotificationGrant)) return TRUE;  // dropped
  if (!web->notifier_) return FALSE;
  // The click can come long after this handler has returned, so the callback shares ownership and
  // keeps the notification alive for as long as a copy of it exists.
  auto held = hold(notification);
  // The notifier brings the window forward first.
  auto clicked = [held] { webkit_notification_clicked(held.get()); };
  const bool shown = web->notifier_->show_web_notification(
      to_string(webkit_notification_get_title(notification)),
      to_string(webkit_notification_get_body(notification)), clicked);
  // If the notifier could not show it, FALSE passes the notification on to the engine's own
  // handler.
  return shown ? TRUE : FALSE;
}

}  // namespace brenvale::platform::gtk
