/*
 * Checks where the socket of the single-instance guard lies. An absolute runtime directory is used
 * as it is; one that is unset, empty or relative leads to a folder under /tmp that carries the
 * user's id, reported as private_folder. The file name comes from the identifier in both cases and
 * is tested by itself at the end.
 */
#include "core/start/single_instance_path.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace brenvale::core {
namespace {

struct PathCase {
  const char* name;
  std::optional<std::string> runtime_dir;
  unsigned long user_id;
  std::string path;
  // Set only for the fallback, where it is the folder that holds path.
  std::optional<std::string> private_folder;
};

class SocketLocation : public testing::TestWithParam<PathCase> {};

TEST_P(SocketLocation, FollowsTheRuntimeDirectoryElseAFolderOfTheUsersOwn) {
  const auto& runtime = GetParam().runtime_dir;
  const auto location = single_instance_socket_location(
      "com.brenvale.desktop", runtime ? std::optional<std::string_view>(*runtime) : std::nullopt,
      GetParam().user_id);
  EXPECT_EQ(location.path, GetParam().path);
  EXPECT_EQ(location.private_folder, GetParam().private_folder);
}

// The ids 1000 and 1001 give separate folders, so two users never meet at one socket. The folder
// keeps the identifier's dots, while the file name inside has underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, SocketLocation,
    testing::Values(
        PathCase{"runtime_dir", "/run/user/1000", 1000,
                 "/run/user/1000/com_brenvale_desktop_si.sock", std::nullopt},
        PathCase{"unset", std::nullopt, 1000,
                 "/tmp/com.brenvale.desktop-1000/com_brenvale_desktop_si.sock",
                 "/tmp/com.brenvale.desktop-1000"},
        PathCase{"unset_other_user", std::nullopt, 1001,
                 "/tmp/com.brenvale.desktop-1001/com_brenvale_desktop_si.sock",
                 "/tmp/com.brenvale.desktop-1001"},
        PathCase{"unset_root", std::nullopt, 0,
                 "/tmp/com.brenvale.desktop-0/com_brenvale_desktop_si.sock",
                 "/tmp/com.brenvale.desktop-0"},
        PathCase{"relative", "run", 1000,
                 "/tmp/com.brenvale.desktop-1000/com_brenvale_desktop_si.sock",
                 "/tmp/com.brenvale.desktop-1000"},
        PathCase{"empty", "", 1000,
                 "/tmp/com.brenvale.desktop-1000/com_brenvale_desktop_si.sock",
                 "/tmp/com.brenvale.desktop-1000"}),
    [](const auto& info) { return std::string(info.param.name); });

// The dot of the .sock ending survives, so only the identifier is rewritten.
TEST(SocketFileName, ReplacesDotsAndDashes) {
  EXPECT_EQ(single_instance_file_name("com.brenvale.desktop"), "com_brenvale_desktop_si.sock");
  EXPECT_EQ(single_instance_file_name("com.brenvale-beta.app"), "com_brenvale_beta_app_si.sock");
}

}  // namespace
}  // namespace brenvale::core
