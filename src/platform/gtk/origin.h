// The web origin of a URL, in the form the engine puts into the Origin header.
#pragma once

#include <string>

namespace brenvale::platform::gtk {

// "scheme://host[:port]" with the scheme's default port left out; "null" when the URL
// has no host (about:blank, data: and the like) or cannot be parsed.
std::string origin_of(const char* url);

// Whether the URL is an http or https URL (the ones handed to the default browser).
bool is_web_url(const char* url);

}  // namespace brenvale::platform::gtk
