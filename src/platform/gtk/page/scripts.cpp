/*
 * Keeps the engine's script manager filled with the scripts that the next main-frame document
 * should get. prepare_for() turns a URL and its trust into a Choice, and install() makes the
 * manager match it. suspend() empties the manager while prepare_for() goes on recording choices,
 * so resume() installs the latest one.
 */
#include "platform/gtk/page/scripts.h"

#include "config/url.h"

namespace brenvale::platform::gtk {
namespace {

// The engine's own URL patterns know no ports: "scheme://host/*" narrows the scripts to the
// page's host as a second line; the port is told apart by prepare_for's decision itself.
std::string engine_pattern(const std::string& url) {
  auto parsed = config::parse_url(url);
  // An empty pattern stands for "no main-frame scripts" in the rest of the class, so a URL without
  // a host gets none even when trusted.
  if (!parsed || !parsed->host) return {};
  return parsed->scheme + "://" + *parsed->host + "/*";
}

}  // namespace

PageScripts::PageScripts(WebKitUserContentManager* manager, std::vector<PageScript> scripts)
    : manager_(manager), scripts_(std::move(scripts)) {
  // The choice is still empty here, so the scripts marked every_frame go in and the others wait
  // for prepare_for().
  install(injected_for_);
}

void PageScripts::prepare_for(const std::string& url, bool trusted) {
  Choice choice;
  if (trusted) choice.pattern = engine_pattern(url);
  for (const PageScript& script : scripts_) {
    choice.chosen.push_back(!choice.pattern.empty() && (!script.only_for || script.only_for(url)));
  }
  // An equal choice means the manager already holds the right scripts, or resume() will install
  // them.
  if (choice == injected_for_) return;
  injected_for_ = std::move(choice);
  if (!suspended_) install(injected_for_);
}

void PageScripts::suspend() {
  if (suspended_) return;
  suspended_ = true;
  // This takes out the every_frame scripts too.
  webkit_user_content_manager_remove_all_scripts(manager_);
}

void PageScripts::resume() {
  if (!suspended_) return;
  suspended_ = false;
  install(injected_for_);
}

void PageScripts::install(const Choice& choice) {
  // Adding only appends, so without clearing first the scripts would pile up and run twice.
  webkit_user_content_manager_remove_all_scripts(manager_);
  const char* const allow[] = {choice.pattern.c_str(), nullptr};
  for (std::size_t i = 0; i < scripts_.size(); ++i) {
    const PageScript& page_script = scripts_[i];
    // The size check covers the constructor's call, where chosen has no entries yet.
    const bool chosen = page_script.every_frame ||
                        (!choice.pattern.empty() && i < choice.chosen.size() && choice.chosen[i]);
    if (!chosen) continue;
    const auto frames = page_script.every_frame ? WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES
                                                : WEBKIT_USER_CONTENT_INJECT_TOP_FRAME;
    // A null list lets the script run on any URL.
    const char* const* only = page_script.every_frame ? nullptr : allow;
    const std::string world(page_script.world);
    WebKitUserScript* script =
        world.empty()
            ? webkit_user_script_new(page_script.text.c_str(), frames,
                                     WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, only, nullptr)
            : webkit_user_script_new_for_world(page_script.text.c_str(), frames,
                                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                                               world.c_str(), only, nullptr);
    webkit_user_content_manager_add_script(manager_, script);
    // The manager holds its own reference, so ours is dropped.
    webkit_user_script_unref(script);
  }
}

}  // namespace brenvale::platform::gtk
