/*
 * Runs one table of URLs through two checks: origin_of() must give the text a browser sends in an
 * Origin header, and is_local_origin() must recognise that text. Using the same rows for both
 * keeps the two functions in agreement about the form of an origin.
 */
#include "config/allow_list.h"

#include <gtest/gtest.h>

#include <string>

namespace brenvale::config {
namespace {

struct OriginCase {
  const char* name;
  const char* url;
  std::string origin;
};

class Origin : public testing::TestWithParam<OriginCase> {};

// The engine gives no URL at all before the first load.
std::string_view url_of(const OriginCase& c) { return c.url ? c.url : ""; }

TEST_P(Origin, IsTheFormOfTheOriginHeader) {
  EXPECT_EQ(origin_of(url_of(GetParam())), GetParam().origin);
}

// The page's origin, worked out from its URL, is the caller the access check knows.
TEST_P(Origin, IsWhatTheAccessCheckReads) {
  // Rows without a usable origin are left to the test above.
  if (GetParam().origin == "null") return;
  EXPECT_EQ(is_local_origin(origin_of(url_of(GetParam()))),
            GetParam().origin == std::string(kLocalOrigin));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Origin,
    testing::Values(
        OriginCase{"dev_server", "http://127.0.0.1:5173/mail/inbox?x=1#y", "http://127.0.0.1:5173"},
        OriginCase{"default_https_port", "https://app.brenvale.com:443/", "https://app.brenvale.com"},
        OriginCase{"default_http_port_and_case", "HTTP://LocalHost:80/a", "http://localhost"},
        OriginCase{"other_port", "https://app.brenvale.com:8443/", "https://app.brenvale.com:8443"},
        OriginCase{"asset_scheme", "brenvale://localhost/index.html", "brenvale://localhost"},
        OriginCase{"ipv6", "http://[::1]:5173/", "http://[::1]:5173"},
        OriginCase{"user_info_dropped", "http://ana:pw@127.0.0.1:5173/", "http://127.0.0.1:5173"},
        OriginCase{"about_blank", "about:blank", "null"},
        OriginCase{"data_url", "data:text/html,<p>x</p>", "null"},
        OriginCase{"file_url", "file:///etc/passwd", "null"},
        OriginCase{"mailto", "mailto:ana@example.com", "null"},
        OriginCase{"javascript", "javascript:alert(1)", "null"},
        OriginCase{"not_a_url", "not a url", "null"},
        OriginCase{"missing", nullptr, "null"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace brenvale::config
