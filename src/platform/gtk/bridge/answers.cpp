/*
 * Passes one page command to the dispatcher with the allow-list and the caller's origin and window
 * label, and returns its verdict and JSON.
 */
#include "platform/gtk/bridge/answers.h"

#include <string_view>
#include <utility>

#include "bridge/dispatcher.h"

namespace brenvale::platform::gtk {

BridgeAnswers::Answer BridgeAnswers::answer(const std::string& origin, const std::string& label,
                                            const std::string& command,
                                            const std::string& body) {
  // An empty body becomes "{}", so the dispatcher is not handed empty text as arguments.
  const std::string_view args = body.empty() ? std::string_view("{}") : std::string_view(body);
  const config::Caller caller{origin, label};
  bridge::Reply reply = bridge::handle_request(
      materialised_.allow_list, caller, command, args,
      bridge::Context{materialised_.config, facilities_});
  return {reply.resolved, std::move(reply.json)};
}

}  // namespace brenvale::platform::gtk
