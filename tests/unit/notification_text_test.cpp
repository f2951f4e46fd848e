/*
 * Checks that a notification body reaches the user as the literal text the page gave, whether or
 * not the server reads markup.
 */
#include "bridge/notification_text.h"

#include <gtest/gtest.h>

#include <string>

namespace brenvale::bridge {
namespace {

struct BodyCase {
  const char* name;
  std::string body;
  bool markup;
  std::string sent;
};

class NotificationBody : public testing::TestWithParam<BodyCase> {};

TEST_P(NotificationBody, ShowsAsPlainText) {
  EXPECT_EQ(notification_body(GetParam().body, GetParam().markup), GetParam().sent);
}

// With markup on, "&amp;" must become "&amp;amp;": the server decodes it once and shows "&amp;"
// again. Double quotes may stay, as they have no special meaning outside a tag. With markup off
// nothing is escaped, or the user would see the entities.
INSTANTIATE_TEST_SUITE_P(
    Bodies, NotificationBody,
    testing::Values(
        BodyCase{"markup_server_tags", "<b>Hi</b> & <a href=\"x\">you</a>", true,
                 "&lt;b&gt;Hi&lt;/b&gt; &amp; &lt;a href=\"x\"&gt;you&lt;/a&gt;"},
        BodyCase{"markup_server_entity_stays_literal", "&amp;", true, "&amp;amp;"},
        BodyCase{"markup_server_plain", "Lunch at 12?", true, "Lunch at 12?"},
        BodyCase{"plain_server_unchanged", "<b>Hi</b> & you", false, "<b>Hi</b> & you"},
        BodyCase{"empty", "", true, ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace brenvale::bridge
