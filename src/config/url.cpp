/*
 * Splits URL text into scheme, credentials, host, port, path, query and fragment, and derives
 * origins from the result. `parse_url` cleans the input, reads the scheme, cuts fragment and query
 * off the end, then takes the authority and leaves the rest as the path. Hosts go through
 * `parse_host`, which calls back into `percent_decode` here. The access check in `allows` relies
 * on the outcome, so a failed step yields nullopt, not a partial URL.
 */
#include "config/url.h"

#include "config/host.h"

namespace brenvale::config {
namespace {

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
char to_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Leading and trailing C0 controls and spaces go; tabs and newlines go everywhere.
std::string clean_input(std::string_view input) {
  while (!input.empty() && static_cast<unsigned char>(input.front()) <= 0x20) input.remove_prefix(1);
  while (!input.empty() && static_cast<unsigned char>(input.back()) <= 0x20) input.remove_suffix(1);
  std::string out;
  out.reserve(input.size());
  for (char c : input) {
    if (c != '\t' && c != '\n' && c != '\r') out += c;
  }
  return out;
}

// The port text between ":" and the end of the authority. False when it is not a port;
// `port` stays empty for no port or the scheme's default one.
bool parse_port(std::string_view text, std::string_view scheme, std::optional<std::uint16_t>& port) {
  port.reset();
  if (text.empty()) return true;
  std::uint32_t value = 0;
  for (char c : text) {
    if (!is_digit(c)) return false;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
    // Checked after each digit, so `value` cannot overflow however long the text is.
    if (value > 65535) return false;
  }
  // A scheme without a default port compares unequal to any number, so its port is kept; https
  // with 443 is stored as no port, which makes both spellings share an origin.
  if (default_port(scheme) != value) port = static_cast<std::uint16_t>(value);
  return true;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Decodes in one pass, so "%2541" becomes "%41" and no further; an incomplete escape such as
    // "%4" is copied as it stands.
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
        hex_value(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

bool is_special_scheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
         scheme == "ftp" || scheme == "file";
}

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

std::string Url::origin() const {
  if (scheme == "file" || !is_special_scheme(scheme) || !host) return "null";
  std::string out = scheme + "://" + *host;
  if (port) out += ':' + std::to_string(*port);
  return out;
}

std::optional<Url> parse_url(std::string_view raw) {
  const std::string input = clean_input(raw);
  std::string_view rest = input;

  std::size_t colon = rest.find(':');
  // The first character must be a letter, so a leading digit as in "1a:b" is no scheme.
  if (colon == std::string_view::npos || colon == 0 || !is_alpha(rest[0])) return std::nullopt;
  Url url;
  for (char c : rest.substr(0, colon)) {
    if (!is_alpha(c) && !is_digit(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
    url.scheme += to_lower(c);
  }
  rest.remove_prefix(colon + 1);
  const bool special = is_special_scheme(url.scheme);
  // Special schemes accept a backslash as a slash, so "https:\\host\x" splits like its
  // forward-slash form.
  auto is_slash = [special](char c) { return c == '/' || (special && c == '\\'); };

  // The fragment and the query end the URL whatever comes before them.
  if (std::size_t hash = rest.find('#'); hash != std::string_view::npos) {
    url.fragment = std::string(rest.substr(hash + 1));
    rest = rest.substr(0, hash);
  }
  // Cut after the fragment, because a '?' behind '#' belongs to the fragment.
  if (std::size_t question = rest.find('?'); question != std::string_view::npos) {
    url.query = std::string(rest.substr(question + 1));
    rest = rest.substr(0, question);
  }

  bool has_authority = false;
  if (special && url.scheme != "file") {
    while (!rest.empty() && is_slash(rest.front())) rest.remove_prefix(1);
    has_authority = true;
  } else if (rest.size() >= 2 && is_slash(rest[0]) && is_slash(rest[1])) {
    rest.remove_prefix(2);
    has_authority = true;
  }

  if (has_authority) {
    std::size_t end = 0;
    while (end < rest.size() && !is_slash(rest[end])) ++end;
    std::string_view authority = rest.substr(0, end);
    rest.remove_prefix(end);

    if (std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
      std::string_view userinfo = authority.substr(0, at);
      std::size_t split = userinfo.find(':');
      url.username = std::string(userinfo.substr(0, split));
      if (split != std::string_view::npos) url.password = std::string(userinfo.substr(split + 1));
      authority.remove_prefix(at + 1);
      if (authority.empty()) return std::nullopt;
    }

    // The port starts at the first ":" outside an IPv6 address's brackets.
    std::string_view host_text = authority;
    std::size_t port_colon = std::string_view::npos;
    // In "[::1]:8080" the colons inside the brackets are passed over and the one at index 5 starts
    // the port.
    bool in_brackets = false;
    for (std::size_t i = 0; i < authority.size(); ++i) {
      if (authority[i] == '[') in_brackets = true;
      if (authority[i] == ']') in_brackets = false;
      if (authority[i] == ':' && !in_brackets) {
        port_colon = i;
        break;
      }
    }
    if (url.scheme == "file" && (port_colon != std::string_view::npos || url.has_credentials())) {
      return std::nullopt;
    }
    if (port_colon != std::string_view::npos) {
      host_text = authority.substr(0, port_colon);
      if (!parse_port(authority.substr(port_colon + 1), url.scheme, url.port)) return std::nullopt;
    }
    if (host_text.empty()) {
      if (special && url.scheme != "file") return std::nullopt;
      if (url.port || url.has_credentials()) return std::nullopt;
      url.host = std::string();
    } else {
      auto host = parse_host(host_text, special);
      if (!host) return std::nullopt;
      url.host = std::move(*host);
      // For file URLs localhost and an empty host name the same machine, so both are stored as
      // empty.
      if (url.scheme == "file" && url.host == "localhost") url.host = std::string();
    }
  }

  url.path = (special && rest.empty()) ? std::string(1, '/') : std::string(rest);
  return url;
}

}  // namespace brenvale::config
