// The bridge's road from the main frame: the message handler "brenvaleIpc", registered in the
// shell's own script world only, which the relay (ipc-relay.js) posts the page's calls to as
// [origin, command, arguments]. The origin must be the one of the document the engine last
// committed in the main frame: a message from a document the view has left is refused.
// The reply is a text: "r" and the result's JSON, or "e" and the rejection's JSON string.
#pragma once

#include <webkit2/webkit2.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/gtk/bridge/answers.h"
#include "platform/gtk/page/committed_document.h"

namespace brenvale::platform::gtk {

inline constexpr const char* kIpcHandler = "brenvaleIpc";
// Arguments above the first are refused; above the second, the memory their copies leave
// behind is handed back soon after.
inline constexpr std::size_t kMaxRequestBody = 16 * 1024 * 1024;
inline constexpr std::size_t kLargeRequestBody = 1024 * 1024;

class IpcMessages {
 public:
  // `answers` and this object must outlive the manager's use.
  IpcMessages(BridgeAnswers& answers, WebKitUserContentManager* manager, std::string_view world);
  ~IpcMessages();
  IpcMessages(const IpcMessages&) = delete;
  IpcMessages& operator=(const IpcMessages&) = delete;

  // The view whose pages post here, and its main frame's document; set once the view exists.
  void serve(WebKitWebView* view, const CommittedDocument& document);

 private:
  static gboolean on_message(WebKitUserContentManager* manager, JSCValue* value,
                             WebKitScriptMessageReply* reply, gpointer self);
  void take(JSCValue* value, WebKitScriptMessageReply* reply);

  BridgeAnswers& answers_;
  WebKitUserContentManager* manager_;
  std::string world_;
  WebKitWebView* view_ = nullptr;
  const CommittedDocument* document_ = nullptr;
  std::uint64_t kit_ran_in_ = 0;  // the document the offline kit last ran in
  // Work that waits for the page reaches this object only while it lives.
  std::shared_ptr<IpcMessages*> self_ = std::make_shared<IpcMessages*>(this);
};

}  // namespace brenvale::platform::gtk
