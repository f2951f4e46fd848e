// The resolved allow-list and the access decision made before any bridge call is dispatched.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace brenvale::config {

struct Grant {
  bool local = false;        // granted to the built-in pages under the asset scheme
  std::string url_pattern;   // for remote pages: "origin/*"; empty for a local grant
  std::string window;        // window label pattern, "main"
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

// Whether one of the command's grants matches the caller.
bool allows(const AllowList& list, std::string_view command, const Caller& caller);

}  // namespace brenvale::config
