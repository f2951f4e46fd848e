// A caller's origin against the URL patterns of the allow-list: the URL parser, the pattern
// parser and the access decision together.
//
// Input: an origin (one line), or a pattern "\n" a URL to match it against.
#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "config/config.h"
#include "config/url.h"
#include "config/url_pattern.h"
#include "fuzz_input.h"

namespace {

using namespace brenvale;
using brenvale::fuzz::check;

const config::Materialised& materialised() {
  static const std::unique_ptr<const config::Materialised> instance = config::materialise();
  return *instance;
}

// The origins that the remote grants name, serialised: what any granted remote caller must be.
const std::set<std::string>& granted_origins() {
  static const std::set<std::string> origins = [] {
    std::set<std::string> out;
    for (const auto& [command, grants] : materialised().allow_list.commands) {
      for (const config::Grant& grant : grants) {
        if (grant.local) continue;
        std::string_view pattern = grant.url_pattern;
        pattern.remove_suffix(2);  // "/*"
        if (auto url = config::parse_url(pattern)) out.insert(url->origin());
      }
    }
    return out;
  }();
  return origins;
}

// Parsing what the parser wrote gives the same thing again.
void check_url(std::string_view text) {
  const auto url = config::parse_url(text);
  if (!url) return;
  const std::string origin = url->origin();
  if (origin == "null") return;
  const auto again = config::parse_url(origin);
  check(again.has_value(), "a serialised origin parses");
  check(again->origin() == origin, "a serialised origin is stable");
  check(!again->has_credentials(), "an origin has no credentials");
}

void check_caller(std::string_view origin) {
  const config::AllowList& list = materialised().allow_list;
  const config::Caller caller{std::string(origin), "main"};
  const bool local = config::is_local_origin(origin);
  for (std::string_view command : {"desktop_info", "plugin:event|listen", "desktop_bridge_ready"}) {
    const bool allowed = config::allows(list, command, caller);
    if (command == "desktop_bridge_ready") check(!allowed, "desktop_bridge_ready is never granted");
    if (!allowed || local) continue;
    const auto url = config::parse_url(origin);
    check(url.has_value(), "a granted remote caller has a URL");
    check(granted_origins().contains(url->origin()), "a granted remote caller has a granted origin");
  }
  if (local) {
    const auto url = config::parse_url(origin);
    check(url && url->scheme == config::kAssetScheme && url->host == "localhost",
          "a local caller is the asset scheme's own origin");
  }
}

void check_pattern(std::string_view pattern_text, std::string_view url_text) {
  const auto pattern = config::UrlPattern::parse(pattern_text);
  if (!pattern) return;
  std::string_view origin_text = pattern_text;
  origin_text.remove_suffix(2);  // a pattern that parsed ends in "/*"
  const auto pattern_url = config::parse_url(origin_text);
  check(pattern_url.has_value(), "a pattern's origin parses");
  check(pattern->matches(pattern_url->origin() + "/"), "a pattern matches its own origin");
  if (!pattern->matches(url_text)) return;
  const auto url = config::parse_url(url_text);
  check(url.has_value(), "a matched URL parses");
  check(url->origin() == pattern_url->origin(), "a pattern matches only its own origin");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view rest = fuzz::as_text(data, size);
  const std::string_view first = fuzz::take_line(rest);
  check_url(first);
  check_caller(first);
  if (rest.data() != nullptr) {
    check_url(rest);
    check_caller(rest);
    check_pattern(first, rest);
  }
  return 0;
}
