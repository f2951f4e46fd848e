// Hosts as the WHATWG URL standard parses and serialises them: domains (percent-decoded,
// lower-cased), IPv4 addresses in every number form the standard accepts (serialised
// dotted), IPv6 addresses (serialised compressed, in brackets) and opaque hosts of other
// schemes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace brenvale::config {

// nullopt when the text is no valid host. `special` is true for http(s), ws(s), ftp and file.
// Domains outside ASCII would need IDNA processing and are not accepted.
std::optional<std::string> parse_host(std::string_view input, bool special);

}  // namespace brenvale::config
