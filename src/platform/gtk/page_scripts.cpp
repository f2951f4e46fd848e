#include "platform/gtk/page_scripts.h"

#include "config/url.h"

namespace brenvale::platform::gtk {
namespace {

// The engine's own URL patterns know no ports: "scheme://host/*" narrows the scripts to the
// page's host as a second line; the port is told apart by prepare_for's decision itself.
std::string engine_pattern(const std::string& url) {
  auto parsed = config::parse_url(url);
  if (!parsed || !parsed->host) return {};
  return parsed->scheme + "://" + *parsed->host + "/*";
}

}  // namespace

PageScripts::PageScripts(WebKitUserContentManager* manager, std::vector<PageScript> scripts)
    : manager_(manager) {
  for (const PageScript& script : scripts) scripts_.emplace_back(script.text, script.world);
}

void PageScripts::prepare_for(const std::string& url, bool trusted) {
  const std::string pattern = trusted ? engine_pattern(url) : std::string();
  if (pattern == injected_for_) return;
  injected_for_ = pattern;
  if (!suspended_) install(pattern);
}

void PageScripts::suspend() {
  if (suspended_) return;
  suspended_ = true;
  webkit_user_content_manager_remove_all_scripts(manager_);
}

void PageScripts::resume() {
  if (!suspended_) return;
  suspended_ = false;
  install(injected_for_);
}

void PageScripts::install(const std::string& pattern) {
  webkit_user_content_manager_remove_all_scripts(manager_);
  if (pattern.empty()) return;
  const char* const allow[] = {pattern.c_str(), nullptr};
  for (const auto& [text, world] : scripts_) {
    WebKitUserScript* script =
        world.empty()
            ? webkit_user_script_new(text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                     WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr)
            : webkit_user_script_new_for_world(text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                                               world.c_str(), allow, nullptr);
    webkit_user_content_manager_add_script(manager_, script);
    webkit_user_script_unref(script);
  }
}

}  // namespace brenvale::platform::gtk
