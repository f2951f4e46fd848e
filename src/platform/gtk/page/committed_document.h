// The document the engine last committed in a view's main frame: its address, its origin and
// a number that tells one document from the next. The one place that follows it: the bridge
// takes a call only from this origin, events go only into it, and whatever depends on the
// page (its frames, its dialogs, its popups, where the window stands) hears of each new one
// here, in the order it asked to.
#pragma once

#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace brenvale::platform::gtk {

class CommittedDocument {
 public:
  explicit CommittedDocument(WebKitWebView* view);
  ~CommittedDocument();
  CommittedDocument(const CommittedDocument&) = delete;
  CommittedDocument& operator=(const CommittedDocument&) = delete;

  const std::string& url() const { return url_; }
  // "scheme://host[:port]", or "null" before the first document and for opaque ones.
  const std::string& origin() const { return origin_; }
  // 0 before the first document.
  std::uint64_t number() const { return number_; }

  // Runs after each commit, in the order listeners were added.
  void on_commit(std::function<void()> listener) { listeners_.push_back(std::move(listener)); }

 private:
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);

  WebKitWebView* view_;
  std::string url_;
  std::string origin_ = "null";
  std::uint64_t number_ = 0;
  std::vector<std::function<void()>> listeners_;
};

}  // namespace brenvale::platform::gtk
