// The bridge's answers, and its scheme: a page may POST a command's JSON arguments to
// brenvale-ipc://localhost/<percent-encoded command> (the page side of the bridge goes through
// IpcMessages instead). The caller is identified by the request's Origin header (set by the
// engine) and by the webview it came from; the access decision and dispatch are the bridge's.
// Status 200 carries the result, any other status the rejection (a JSON string).
#pragma once

#include <webkit2/webkit2.h>

#include <cstddef>
#include <functional>
#include <string>

#include "config/config.h"
#include "core/facilities.h"

namespace brenvale::platform::gtk {

inline constexpr const char* kIpcScheme = "brenvale-ipc";
inline constexpr std::size_t kMaxRequestBody = 16 * 1024 * 1024;
inline constexpr std::size_t kLargeRequestBody = 1024 * 1024;

class IpcScheme {
 public:
  // `label_of` names the window a webview belongs to ("" for an unknown view).
  // `facilities` are read at each call: they may come into being after this.
  IpcScheme(const config::Materialised& materialised, const core::Facilities& facilities,
            std::function<std::string(WebKitWebView*)> label_of)
      : materialised_(materialised), facilities_(facilities), label_of_(std::move(label_of)) {}

  // Registers the scheme on the context; this object must outlive the context.
  void register_on(WebKitWebContext* context);

  // The reply to one command from a caller, through the bridge. Public for the tests.
  struct Answer {
    int status = 200;
    std::string json;
  };
  Answer answer(const std::string& origin, const std::string& label, const std::string& command,
                const std::string& body);
  // The same for a call from `view`.
  Answer answer_from(const std::string& origin, WebKitWebView* view, const std::string& command,
                     const std::string& body) {
    return answer(origin, label_of_(view), command, body);
  }

 private:
  static void on_request(WebKitURISchemeRequest* request, gpointer self);
  void start(WebKitURISchemeRequest* request);

  const config::Materialised& materialised_;
  const core::Facilities& facilities_;
  std::function<std::string(WebKitWebView*)> label_of_;
};

}  // namespace brenvale::platform::gtk
