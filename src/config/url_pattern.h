// URL patterns of the form "origin/*", matched as the WHATWG URL Pattern standard matches
// them: the pattern's protocol, hostname and port must equal the URL's (after both are
// parsed and normalised) and its pathname "/*" takes any path. Search and hash are not part
// of such a pattern and so match anything.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "config/url.h"

namespace brenvale::config {

class UrlPattern {
 public:
  // nullopt unless the text is "scheme://host[:port]/*" with a special scheme and no
  // credentials, wildcards or named groups before the path.
  static std::optional<UrlPattern> parse(std::string_view pattern);

  bool matches(const Url& url) const;
  bool matches(std::string_view url) const;

 private:
  std::string scheme_;
  std::string host_;
  std::optional<std::uint16_t> port_;
};

}  // namespace brenvale::config
