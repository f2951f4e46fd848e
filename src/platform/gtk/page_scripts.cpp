/*
 * Keeps the content manager loaded with the scripts chosen for the address about to be shown.
 * prepare_for works out a choice and remembers it, and install replaces whatever the manager holds
 * with that choice. Between suspend and resume the manager stays empty while choices are still
 * recorded, so resume installs the latest one.
 */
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
    : manager_(manager), scripts_(std::move(scripts)) {}

void PageScripts::prepare_for(const std::string& url, bool trusted) {
  Choice choice;
  if (trusted) choice.pattern = engine_pattern(url);
  for (const PageScript& script : scripts_) {
    // One entry is pushed per script even when none applies, because install reads chosen by the
    // index in scripts_.
    choice.chosen.push_back(!choice.pattern.empty() && (!script.only_for || script.only_for(url)));
  }
  if (choice == injected_for_) return;
  injected_for_ = std::move(choice);
  if (!suspended_) install(injected_for_);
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

void PageScripts::install(const Choice& choice) {
  // Clearing first keeps scripts from an earlier choice from piling up.
  webkit_user_content_manager_remove_all_scripts(manager_);
  if (choice.pattern.empty()) return;
  const char* const allow[] = {choice.pattern.c_str(), nullptr};
  for (std::size_t i = 0; i < scripts_.size(); ++i) {
    if (!choice.chosen[i]) continue;
    const std::string text(scripts_[i].text);
    // An empty world means the page's own script world; a named one keeps its globals apart from
    // the page's.
    const std::string world(scripts_[i].world);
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
