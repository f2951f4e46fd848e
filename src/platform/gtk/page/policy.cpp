/*
 * Puts the engine's policy decisions and new-window requests to core::decide_policy and carries
 * out the verdicts. For a decision the order is fixed: ask() builds the question, the rules
 * answer, carry_out() settles the engine's decision object, and the owner's decided callback hears
 * of it last. gestures_ ties the steps of a load together: navigation and new-window questions
 * record there whether the user acted, and the later response question, which has no gesture of
 * its own, looks it up by URL.
 */
#include "platform/gtk/page/policy.h"

#include <libsoup/soup.h>

#include <optional>

#include "core/start/log.h"
#include "platform/gtk/start/glib_ptr.h"

namespace brenvale::platform::gtk {
namespace {

using Clock = core::NavigationGestures::Clock;

std::string request_uri(WebKitURIRequest* request) {
  // A missing request gives an empty URL, which still goes through the rules like any other.
  return request ? to_string(webkit_uri_request_get_uri(request)) : std::string();
}

// Keeps a header that is absent (no value) apart from one that is present but empty (an empty
// string).
std::optional<std::string> header(SoupMessageHeaders* headers, const char* name) {
  const char* value = headers ? soup_message_headers_get_one(headers, name) : nullptr;
  return value ? std::optional<std::string>(value) : std::nullopt;
}

// A response the engine saves rather than shows: a type it cannot show, or one its server
// marks as an attachment.
bool would_download(WebKitResponsePolicyDecision* decision) {
  if (!webkit_response_policy_decision_is_mime_type_supported(decision)) return true;
  WebKitURIResponse* response = webkit_response_policy_decision_get_response(decision);
  SoupMessageHeaders* headers = response ? webkit_uri_response_get_http_headers(response) : nullptr;
  char* disposition = nullptr;
  // Without a usable header nothing was allocated, so this return has nothing to free. The
  // parameters are not asked for: of "attachment; filename=a.pdf" only "attachment" comes back,
  // which counts as a download, while "inline" does not.
  if (!headers || !soup_message_headers_get_content_disposition(headers, &disposition, nullptr)) {
    return false;
  }
  const bool attachment = g_ascii_strcasecmp(disposition, "attachment") == 0;
  g_free(disposition);
  return attachment;
}

const char* what(core::PolicyKind kind) {
  // There is no default case, so a compiler that checks enum switches can point out a kind added
  // later.
  switch (kind) {
    case core::PolicyKind::navigation: return "navigation";
    case core::PolicyKind::new_window: return "new window";
    case core::PolicyKind::response: return "response";
  }
  return "decision";
}

// Shared by ask() and new_window(), so both describe an action alike. It sets only what an action
// knows; the frame, download and header fields keep their defaults.
core::PolicyQuestion action_question(core::PolicyKind kind, WebKitNavigationAction* action) {
  core::PolicyQuestion question;
  question.kind = kind;
  question.url = request_uri(webkit_navigation_action_get_request(action));
  question.user_gesture = webkit_navigation_action_is_user_gesture(action);
  question.redirect = webkit_navigation_action_is_redirect(action);
  return question;
}

}  // namespace

PagePolicy::PagePolicy(Setup setup) : setup_(std::move(setup)) {
  // The handler holds this address, so the object must stay where it is, and the view must outlive
  // it.
  g_signal_connect(setup_.view, "decide-policy", G_CALLBACK(on_decide_policy), this);
}

PagePolicy::~PagePolicy() { g_signal_handlers_disconnect_by_data(setup_.view, this); }

bool PagePolicy::user_gesture(const std::string& url) const {
  return gestures_.user_gesture(url, Clock::now());
}

gboolean PagePolicy::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                      WebKitPolicyDecisionType type, gpointer self) {
  auto* policy = static_cast<PagePolicy*>(self);
  const core::PolicyQuestion question = policy->ask(decision, type);
  const core::PolicyVerdict verdict = core::decide_policy(question, policy->setup_.context());
  // The engine is answered before the callback runs, and the result is kept in a local. The
  // callback belongs to this object, so it must not destroy the policy directly; the sign-in
  // popups put their closing off for that reason.
  const bool handled = policy->carry_out(decision, question, verdict);
  if (policy->setup_.decided) policy->setup_.decided(question, verdict);
  return handled;
}

core::PolicyQuestion PagePolicy::ask(WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type) {
  const auto now = Clock::now();
  // Navigation and new-window decisions are the same GObject class, so both can be cast and read
  // alike; a response is a different class.
  if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    core::PolicyQuestion question = action_question(
        type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION ? core::PolicyKind::new_window
                                                              : core::PolicyKind::navigation,
        action);
    // Recorded whether or not the user acted, and before the verdict, so the response for the same
    // URL can find it.
    gestures_.asked(question.url, question.user_gesture, now);
    return question;
  }
  auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
  WebKitURIRequest* request = webkit_response_policy_decision_get_request(response);
  // These are the headers the engine sent, not the server's: Sec-Fetch-Site and Referer belong to
  // the request. would_download() reads the server's.
  SoupMessageHeaders* headers = request ? webkit_uri_request_get_http_headers(request) : nullptr;
  core::PolicyQuestion question;
  question.kind = core::PolicyKind::response;
  question.url = request_uri(request);
  // A click on a link records its URL at the navigation step; the response for that URL then
  // counts as the user's doing too.
  question.user_gesture = gestures_.user_gesture(question.url, now);
  question.main_frame = webkit_response_policy_decision_is_main_frame_main_resource(response);
  question.would_download = would_download(response);
  question.fetch_site = core::fetch_site_named(header(headers, "Sec-Fetch-Site"));
  question.referer = header(headers, "Referer");
  return question;
}

// Returns whether the decision was settled here. False leaves it to the engine's default handling,
// so no branch may both settle it and return false.
bool PagePolicy::carry_out(WebKitPolicyDecision* decision, const core::PolicyQuestion& question,
                           const core::PolicyVerdict& verdict) {
  switch (verdict.answer) {
    case core::PolicyAnswer::popup:
      return false;  // the engine's "create" comes next
    case core::PolicyAnswer::engine:
      if (!verdict.autoplay) return false;
      {
        GObjectPtr<WebKitWebsitePolicies> policies(webkit_website_policies_new_with_policies(
            "autoplay", *verdict.autoplay == core::Autoplay::with_sound
                            ? WEBKIT_AUTOPLAY_ALLOW
                            : WEBKIT_AUTOPLAY_ALLOW_WITHOUT_SOUND,
            nullptr));
        // Accepts the load and attaches the autoplay rule to it in one step, so the rule holds
        // from the document's start. Our own reference to the policies is dropped at the end of
        // the block.
        webkit_policy_decision_use_with_policies(decision, policies.get());
      }
      return true;
    case core::PolicyAnswer::ignore:
      log::expected(std::string(what(question.kind)) + " refused (" + std::string(verdict.rule) +
                    "): " + question.url);
      webkit_policy_decision_ignore(decision);
      return true;
    case core::PolicyAnswer::hand_out:
      // Stops the load in the view before the browser is asked to open the address, so the current
      // page stays.
      webkit_policy_decision_ignore(decision);
      setup_.launcher.hand_out(question.url, question.user_gesture);
      return true;
  }
  return false;
}

// There is no decision object to settle here, only a yes or no: every answer but popup returns
// false, and the caller then opens no view.
bool PagePolicy::new_window(WebKitNavigationAction* action) {
  const core::PolicyQuestion question = action_question(core::PolicyKind::new_window, action);
  gestures_.asked(question.url, question.user_gesture, Clock::now());
  const core::PolicyVerdict verdict = core::decide_policy(question, setup_.context());
  switch (verdict.answer) {
    case core::PolicyAnswer::popup:
      return true;
    case core::PolicyAnswer::hand_out:
      setup_.launcher.hand_out(question.url, question.user_gesture);
      break;
    case core::PolicyAnswer::ignore:
      log::expected("new window refused (" + std::string(verdict.rule) + "): " + question.url);
      break;
    // Letting the engine go ahead would mean a new view, which only the popup answer may bring
    // about, so nothing opens.
    case core::PolicyAnswer::engine:
      break;
  }
  return false;
}

}  // namespace brenvale::platform::gtk
