#include "config/url_pattern.h"

namespace brenvale::config {

std::optional<UrlPattern> UrlPattern::parse(std::string_view pattern) {
  constexpr std::string_view kAnyPath = "/*";
  if (pattern.size() <= kAnyPath.size() || !pattern.ends_with(kAnyPath)) return std::nullopt;
  std::string_view origin = pattern.substr(0, pattern.size() - kAnyPath.size());
  // Pattern syntax (groups, modifiers, wildcards) anywhere in the origin would make it
  // something other than one fixed origin.
  std::size_t scheme_end = origin.find("://");
  if (scheme_end == std::string_view::npos) return std::nullopt;
  for (char c : origin.substr(scheme_end + 3)) {
    switch (c) {
      case '*': case '(': case ')': case '{': case '}': case '+': case '?': case '\\': case '/':
      case '@': case '#':
        return std::nullopt;
      case ':':
        break;  // the port separator; a named group is refused below by the URL parser
      default:
        break;
    }
  }
  auto url = parse_url(origin);
  if (!url || !is_special_scheme(url->scheme) || url->scheme == "file" || !url->host ||
      url->has_credentials() || url->path != "/" || url->query || url->fragment) {
    return std::nullopt;
  }
  UrlPattern result;
  result.scheme_ = url->scheme;
  result.host_ = *url->host;
  result.port_ = url->port;
  return result;
}

bool UrlPattern::matches(const Url& url) const {
  return url.scheme == scheme_ && url.host == host_ && url.port == port_ && url.path.starts_with('/');
}

bool UrlPattern::matches(std::string_view text) const {
  auto url = parse_url(text);
  return url && matches(*url);
}

}  // namespace brenvale::config
