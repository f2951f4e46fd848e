/*
 * Sorts addresses into built-in, panel, sign-in and foreign, using lists the constructor draws
 * once from the panel's address, the allow-list and the sign-in origins. classify() makes the
 * decision, and trusted() and main_frame_may_show() are two cuts of its answer. A later change to
 * the allow-list needs a new object.
 */
#include "core/page/places.h"

#include <algorithm>
#include <set>

#include "config/url.h"

namespace brenvale::core {
namespace {

// "scheme://host[:port]" for an http(s) URL without credentials; empty otherwise.
std::string web_origin(std::string_view text) {
  auto url = config::parse_url(text);
  if (!url || (url->scheme != "http" && url->scheme != "https") || url->has_credentials()) return {};
  return url->origin();
}

}  // namespace

PagePlaces::PagePlaces(std::string_view panel_url, const config::AllowList& allow_list,
                       const std::vector<std::string>& sign_in_origins)
    : panel_origin_(web_origin(panel_url)) {
  // Shared by all commands, so a pattern granted to several of them is stored once.
  std::set<std::string, std::less<>> seen;
  for (const auto& [command, grants] : allow_list.commands) {
    for (const config::Grant& grant : grants) {
      if (grant.local) continue;
      if (!seen.insert(grant.url_pattern).second) continue;
      // The two lists are filled independently: a pattern that names no single origin can still
      // make a page count as panel in classify(), yet is absent from own_origins().
      if (auto pattern = config::UrlPattern::parse(grant.url_pattern)) remote_.push_back(*pattern);
      if (auto origin = config::pattern_origin(grant.url_pattern)) {
        remote_origins_.push_back(std::move(*origin));
      }
    }
  }
  for (const std::string& origin : sign_in_origins) {
    std::string normalised = web_origin(origin);
    // An entry that is not a plain http(s) address is dropped without notice.
    if (!normalised.empty()) sign_in_.push_back(std::move(normalised));
  }
}

PageKind PagePlaces::classify(std::string_view text) const {
  auto url = config::parse_url(text);
  if (!url || url->has_credentials()) return PageKind::foreign;
  if (url->scheme == config::kAssetScheme) {
    return url->host == "localhost" && !url->port ? PageKind::built_in : PageKind::foreign;
  }
  if (url->scheme != "http" && url->scheme != "https") return PageKind::foreign;
  const std::string origin = url->origin();
  // The panel tests come before the sign-in test, so an origin in both lists is panel and
  // therefore trusted. An empty panel_origin_ means the panel's address was unusable and matches
  // nothing.
  if (!panel_origin_.empty() && origin == panel_origin_) return PageKind::panel;
  for (const config::UrlPattern& pattern : remote_) {
    if (pattern.matches(*url)) return PageKind::panel;
  }
  if (std::find(sign_in_.begin(), sign_in_.end(), origin) != sign_in_.end()) {
    return PageKind::sign_in;
  }
  return PageKind::foreign;
}

bool PagePlaces::trusted(std::string_view url) const {
  const PageKind kind = classify(url);
  return kind == PageKind::built_in || kind == PageKind::panel;
}

bool PagePlaces::main_frame_may_show(std::string_view url) const {
  return classify(url) != PageKind::foreign;
}

std::vector<std::string> PagePlaces::own_origins() const {
  std::vector<std::string> origins{std::string(config::kLocalOrigin)};
  auto add = [&](const std::string& origin) {
    // Drops an unusable panel address and repeats, such as a panel that the allow-list names too.
    if (!origin.empty() && std::find(origins.begin(), origins.end(), origin) == origins.end()) {
      origins.push_back(origin);
    }
  };
  add(panel_origin_);
  for (const std::string& origin : remote_origins_) add(origin);
  return origins;
}

}  // namespace brenvale::core
