#include "config/allow_list.h"

#include <utility>

#include "config/url.h"

namespace brenvale::config {
namespace {

// Window label patterns: "*" stands for any run of characters, everything else for itself.
bool label_matches(std::string_view pattern, std::string_view label) {
  std::size_t p = 0, l = 0;
  std::size_t star = std::string_view::npos, resume = 0;
  while (l < label.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = l;
    } else if (p < pattern.size() && pattern[p] == label[l]) {
      ++p, ++l;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      l = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace

Grant::Grant(bool local, std::string url_pattern, std::string window)
    : local(local), url_pattern(std::move(url_pattern)), window(std::move(window)) {
  if (!local) pattern = UrlPattern::parse(this->url_pattern);
}

std::string origin_of(std::string_view url) {
  const auto parsed = parse_url(url);
  if (!parsed) return "null";
  // The engine treats the asset scheme as a standard one, with an origin of its own.
  if (parsed->scheme == kAssetScheme && parsed->host && !parsed->host->empty()) {
    std::string origin = parsed->scheme + "://" + *parsed->host;
    if (parsed->port) origin += ':' + std::to_string(*parsed->port);
    return origin;
  }
  return parsed->origin();
}

std::optional<std::string> pattern_origin(std::string_view url_pattern) {
  constexpr std::string_view kAnyPath = "/*";
  if (!url_pattern.ends_with(kAnyPath)) return std::nullopt;
  url_pattern.remove_suffix(kAnyPath.size());
  // Only a plain origin: no pattern syntax left, and its own origin reads back the same.
  if (url_pattern.find_first_of("*?+{}()[]\\") != std::string_view::npos) return std::nullopt;
  if (origin_of(std::string(url_pattern) + "/") != url_pattern) return std::nullopt;
  return std::string(url_pattern);
}

bool is_local_origin(std::string_view origin) {
  auto url = parse_url(origin);
  return url && url->scheme == kAssetScheme && url->host == "localhost" && !url->port &&
         !url->has_credentials() && (url->path.empty() || url->path == "/") && !url->query &&
         !url->fragment;
}

bool allows(const AllowList& list, std::string_view command, const Caller& caller) {
  auto grants = list.commands.find(command);
  if (grants == list.commands.end()) return false;

  const bool local = is_local_origin(caller.origin);
  std::optional<Url> remote;
  if (!local) {
    remote = parse_url(caller.origin);
    // An origin never carries credentials; one that does is not trusted as any origin.
    if (!remote || remote->has_credentials()) return false;
  }
  for (const Grant& grant : grants->second) {
    if (!label_matches(grant.window, caller.window_label)) continue;
    if (grant.local) {
      if (local) return true;
      continue;
    }
    if (local) continue;
    if (grant.pattern && grant.pattern->matches(*remote)) return true;
  }
  return false;
}

}  // namespace brenvale::config
