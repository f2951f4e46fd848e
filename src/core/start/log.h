// The log of failures the program handles by carrying on: each is written with its real
// reason. Unexpected ones (a file that cannot be written) are warnings, always shown;
// expected ones (no notification server, no tray host) are debug messages, shown to a user
// who asks (G_MESSAGES_DEBUG=brenvale). The platform layer installs the sink; without one
// nothing is written.
#pragma once

#include <string_view>

namespace brenvale::log {

inline constexpr std::string_view kDomain = "brenvale";

enum class Severity { expected, unexpected };

using Sink = void (*)(Severity severity, std::string_view message);

// Any thread; the sink must be callable from any thread.
void set_sink(Sink sink);

void expected(std::string_view message);
void unexpected(std::string_view message);

}  // namespace brenvale::log
