#include "platform/gtk/page/offline_kit_page.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <utility>

#include "config/embedded.h"
#include "core/start/log.h"
#include "platform/gtk/start/glib_ptr.h"

namespace brenvale::platform::gtk {
namespace {

struct Pending {
  std::function<void(bool)> then;
};

void on_evaluated(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  ErrorSlot error;
  GObjectPtr<JSCValue> value(webkit_web_view_evaluate_javascript_finish(
      WEBKIT_WEB_VIEW(source), result, error.out()));
  // The page's own fallback runs the texts when they did not land; it needs to know nothing.
  if (!value) log::unexpected("the offline kit did not run in the page: " + error.message());
  if (pending->then) pending->then(value != nullptr);
}

// Everything of the script after the origin, made once: the two texts are most of it.
const std::string& offline_kit_page_tail() {
  static const std::string tail = [] {
    std::string text;
    text.reserve(embedded::lottie_player.size() + embedded::offline_ui.size() + 256);
    text += ")return;if(typeof window.lottie==='undefined'){try{(function(){\n";
    text += embedded::lottie_player;
    text += "\n}).call(window);}catch(e){}}if(!window.__brenvaleOfflineUI){(function(){\n";
    text += embedded::offline_ui;
    text += "\n}).call(window);}})();";
    return text;
  }();
  return tail;
}

}  // namespace

std::string offline_kit_page_script(const std::string& origin) {
  // Each text runs as the body of a function of its own, called at global scope, as a page
  // would run it; the origin test keeps it out of a document the window has moved on to.
  const std::string& tail = offline_kit_page_tail();
  std::string script;
  script.reserve(tail.size() + origin.size() + 96);
  script += "(function(){if(window.top!==window||window.location.origin!==";
  script += nlohmann::json(origin).dump();
  script += tail;
  return script;
}

void run_offline_kit_in_page(WebKitWebView* view, const std::string& origin,
                             std::function<void(bool)> then) {
  const std::string script = offline_kit_page_script(origin);
  auto* pending = new Pending{std::move(then)};
  webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()),
                                      nullptr, "brenvale://localhost/offline-kit.js", nullptr,
                                      on_evaluated, pending);
}

}  // namespace brenvale::platform::gtk
