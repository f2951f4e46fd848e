#include "core/single_instance_path.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace brenvale::core {
namespace {

struct PathCase {
  const char* name;
  std::optional<std::string> runtime_dir;
  std::string expected;
};

class SocketPath : public testing::TestWithParam<PathCase> {};

TEST_P(SocketPath, FollowsTheRuntimeDirectory) {
  const auto& runtime = GetParam().runtime_dir;
  EXPECT_EQ(single_instance_socket_path(
                "com.brenvale.desktop",
                runtime ? std::optional<std::string_view>(*runtime) : std::nullopt, 1000),
            GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SocketPath,
    testing::Values(
        PathCase{"runtime_dir", "/run/user/1000", "/run/user/1000/com_brenvale_desktop_si.sock"},
        PathCase{"unset", std::nullopt, "/tmp/com_brenvale_desktop_si-1000.sock"},
        PathCase{"relative", "run", "/tmp/com_brenvale_desktop_si-1000.sock"},
        PathCase{"empty", "", "/tmp/com_brenvale_desktop_si-1000.sock"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SocketFileName, ReplacesDotsAndDashes) {
  EXPECT_EQ(single_instance_file_name("com.brenvale.desktop"), "com_brenvale_desktop_si.sock");
  EXPECT_EQ(single_instance_file_name("com.brenvale-beta.app"), "com_brenvale_beta_app_si.sock");
}

}  // namespace
}  // namespace brenvale::core
