// The application handle: what the rest of the shell asks of the running application.
// Plain C++; the platform layer implements it over GTK and WebKitGTK.
#pragma once

#include <functional>
#include <string>

namespace brenvale::platform {

class App {
 public:
  virtual ~App() = default;

  // Un-minimise, show and focus the main window; nothing when there is none. Any thread.
  virtual void show_main_window() = 0;
  // Urgency hint on the main window until it gains the focus. Any thread.
  virtual void request_attention(bool critical) = 0;
  // Evaluates script in the main frame of the main window's page; does not wait. Any thread.
  virtual void eval_script(std::string script) = 0;
  // Delivers an event to the page's listeners, only when the page's origin may listen.
  // `payload_json` is a JSON value. Any thread.
  virtual void emit_event(std::string event, std::string payload_json) = 0;
  // The exit path: runs the exit hooks, then the event loop ends and the process exits
  // with `status`. Any thread.
  virtual void exit(int status) = 0;
};

}  // namespace brenvale::platform
