#include "bridge/records.h"

#include "bridge/json_writer.h"
#include "config/embedded.h"

namespace brenvale::bridge {

OfflineKit builtin_offline_kit() {
  return OfflineKit{embedded::lottie_player, embedded::offline_ui, embedded::offline_animation};
}

std::string to_json(const DesktopInfo& info) {
  return JsonObjectWriter()
      .text("version", info.version)
      .text("platform", info.platform)
      .text("target", info.target)
      .flag("autostart", info.autostart)
      .finish();
}

std::string to_json(const OfflineKit& kit) {
  // Escapes make the text a little longer than the three texts; a tenth more is plenty.
  const std::size_t size = kit.player.size() + kit.ui.size() + kit.animation.size();
  // In ASCII the page's engine keeps the kit, as it arrives and while it parses it, as a
  // one-byte string: a single character beyond Latin-1 (the screen's texts have a few) would
  // make all of it two-byte, doubling what every answer copies and parses.
  return JsonObjectWriter(size + size / 10, JsonCharset::ascii)
      .text("player", kit.player)
      .text("ui", kit.ui)
      .text("animation", kit.animation)
      .finish();
}

std::string to_json(const OpenRoutePayload& payload) {
  JsonObjectWriter writer;
  if (payload.route) {
    writer.text("route", *payload.route);
  } else {
    writer.null("route");
  }
  return writer.finish();
}

std::string json_string(std::string_view text) {
  std::string out;
  append_json_string(out, text);
  return out;
}

std::string event_delivery_script(std::string_view page_origin, std::string_view event,
                                  std::string_view payload_json) {
  return "(function(){if(window.location.origin!==" + json_string(page_origin) +
         ")return;var b=window.__brenvaleIpc;if(b&&b.__deliver)b.__deliver(" + json_string(event) +
         "," + std::string(payload_json) + ");})();";
}

}  // namespace brenvale::bridge
