// The notification's body as it is sent to the notification server.
#pragma once

#include <string>
#include <string_view>

namespace brenvale::bridge {

// The capability of a freedesktop.org notification server that renders a subset
// of markup in the body.
inline constexpr std::string_view kBodyMarkupCapability = "body-markup";

// The body shown as the panel sent it: when the server renders markup, `&`, `<` and `>` are
// sent as entities so that they show as themselves and nothing in them becomes markup.
std::string notification_body(std::string_view body, bool server_renders_markup);

}  // namespace brenvale::bridge
