// The resolved allow-list and the access decision made before any bridge call is dispatched.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/url_pattern.h"

namespace brenvale::config {

struct Grant {
  // The pattern is parsed here, once, when the allow-list is built.
  Grant(bool local, std::string url_pattern, std::string window);

  bool local = false;        // granted to the built-in pages under the asset scheme
  std::string url_pattern;   // for remote pages: "origin/*"; empty for a local grant
  std::string window;        // window label pattern, "main"
  std::optional<UrlPattern> pattern;  // nullopt for a local grant or one that matches nothing
};

struct AllowList {
  std::map<std::string, std::vector<Grant>, std::less<>> commands;
};

// Who is calling: the request's Origin header (set by the engine, not by page script)
// and the label of the window the webview belongs to.
struct Caller {
  std::string origin;
  std::string window_label;
};

// The asset scheme's own origin ("brenvale://localhost").
inline constexpr std::string_view kAssetScheme = "brenvale";
inline constexpr std::string_view kLocalOrigin = "brenvale://localhost";

bool is_local_origin(std::string_view origin);

// The origin of the document at `url` in the form the engine puts into the Origin header:
// "scheme://host[:port]" (default port left out) for web URLs and the asset scheme, "null"
// for everything else (about:blank, data:, file: and text that is not a URL).
std::string origin_of(std::string_view url);

// The one origin a remote grant's pattern names: "https://app.example/*" names
// "https://app.example"; a pattern with pattern syntax in its origin names none.
std::optional<std::string> pattern_origin(std::string_view url_pattern);

// Whether one of the command's grants matches the caller.
bool allows(const AllowList& list, std::string_view command, const Caller& caller);

}  // namespace brenvale::config
