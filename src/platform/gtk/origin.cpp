/*
 * Reduces a URL to a comparable origin string by way of GLib's URI parser, and separately tests
 * for the two web schemes by the scheme prefix alone.
 */
#include "platform/gtk/origin.h"

#include <glib.h>

#include <cstring>

#include "platform/gtk/glib_ptr.h"

namespace brenvale::platform::gtk {

std::string origin_of(const char* url) {
  if (!url) return "null";
  GUri* parsed = g_uri_parse(url, static_cast<GUriFlags>(G_URI_FLAGS_ENCODED | G_URI_FLAGS_SCHEME_NORMALIZE), nullptr);
  if (!parsed) return "null";
  std::string origin = "null";
  const char* scheme = g_uri_get_scheme(parsed);
  const char* host = g_uri_get_host(parsed);
  if (scheme && host && host[0] != '\0') {
    GCharPtr lower_host(g_ascii_strdown(host, -1));
    std::string h = lower_host.get();
    if (h.find(':') != std::string::npos) h = "[" + h + "]";
    origin = std::string(scheme) + "://" + h;
    const int port = g_uri_get_port(parsed);
    const bool default_port = (port == 80 && std::strcmp(scheme, "http") == 0) ||
                              (port == 443 && std::strcmp(scheme, "https") == 0);
    if (port > 0 && !default_port) origin += ":" + std::to_string(port);
  }
  g_uri_unref(parsed);
  return origin;
}

bool is_web_url(const char* url) {
  if (!url) return false;
  GCharPtr scheme(g_uri_parse_scheme(url));
  if (!scheme) return false;
  return g_ascii_strcasecmp(scheme.get(), "http") == 0 ||
         g_ascii_strcasecmp(scheme.get(), "https") == 0;
}

}  // namespace brenvale::platform::gtk
