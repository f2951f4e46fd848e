// The bridge's answers: one command from a caller, checked against the allow-list and
// dispatched. The caller is the origin the engine committed in the view's main frame and the
// window that view belongs to (IpcMessages brings the calls).
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "config/config.h"
#include "core/start/facilities.h"

namespace brenvale::platform::gtk {

class BridgeAnswers {
 public:
  // `label_of` names the window a webview belongs to ("" for an unknown view).
  // `facilities` are read at each call: they may come into being after this.
  BridgeAnswers(const config::Materialised& materialised, const core::Facilities& facilities,
                std::function<std::string(WebKitWebView*)> label_of)
      : materialised_(materialised), facilities_(facilities), label_of_(std::move(label_of)) {}

  struct Answer {
    bool resolved = true;
    std::string json;  // the result, or the rejection (a JSON string)
  };
  Answer answer(const std::string& origin, const std::string& label, const std::string& command,
                const std::string& body);
  // The same for a call from `view`.
  Answer answer_from(const std::string& origin, WebKitWebView* view, const std::string& command,
                     const std::string& body) {
    return answer(origin, label_of_(view), command, body);
  }

 private:
  const config::Materialised& materialised_;
  const core::Facilities& facilities_;
  std::function<std::string(WebKitWebView*)> label_of_;
};

}  // namespace brenvale::platform::gtk
