// URL parsing as the WHATWG URL standard does it, as far as deciding who a caller is needs:
// scheme, credentials, host (domains, IPv4 in all its number forms, IPv6), port, and the
// rest of the URL kept as it stands.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brenvale::config {

struct Url {
  std::string scheme;                 // lower case, without the ":"
  std::string username;
  std::string password;
  std::optional<std::string> host;    // serialised: lower-case domain, dotted IPv4, "[v6]"
  std::optional<std::uint16_t> port;  // nullopt when absent or the scheme's default port
  std::string path;                   // "/" at least for special schemes; not normalised
  std::optional<std::string> query;   // without the "?"
  std::optional<std::string> fragment;  // without the "#"

  bool has_credentials() const { return !username.empty() || !password.empty(); }
  // "scheme://host[:port]" for http(s), ws(s) and ftp; "null" (an opaque origin) otherwise.
  std::string origin() const;
};

bool is_special_scheme(std::string_view scheme);

// "%XY" becomes the byte 0xXY; a "%" without two hex digits after it stays as it is.
std::string percent_decode(std::string_view text);
std::optional<std::uint16_t> default_port(std::string_view scheme);

// nullopt when the text is not a valid absolute URL. Hosts outside ASCII (which would need
// IDNA processing) are not accepted.
std::optional<Url> parse_url(std::string_view input);

}  // namespace brenvale::config
