/*
 * Puts something different at a folder's path in each case, calls ensure_private_folder on it and
 * compares what lstat saw before and after. A missing path must become a 0700 folder of the
 * effective user, and one that is already so is used. Anything refused must keep its inode, mode
 * and owner, and the error must name the reason. The table at the end supplies the cases; the
 * fixture gives each one a temporary directory of its own.
 */
#include "platform/posix/files/private_folder.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

namespace brenvale::platform::posix {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kOtherUser = 65534;  // nobody

struct FolderCase {
  const char* name;
  // Puts what the case is about at `folder`, inside the test's own directory `dir`.
  std::function<void(const std::string& dir, const std::string& folder)> arrange;
  bool accepted;
  const char* reason;  // part of the refusal's text
  bool needs_root = false;
  // Applies to the call under test only. With 0377, a mkdir asking for 0700 alone would give 0400,
  // which its owner could not write to or enter.
  mode_t umask_value = 077;
};

// The umask filters the mode given to mkdir but not the one given to chmod, so the second step
// makes modes such as 0777 exact.
void make_folder(const std::string& folder, mode_t mode) {
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  ASSERT_EQ(::chmod(folder.c_str(), mode), 0);
}

class PrivateFolder : public testing::TestWithParam<FolderCase> {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/brenvale-folder-XXXXXX";
    dir_ = ::mkdtemp(pattern);
    folder_ = dir_ + "/com.brenvale.desktop-" + std::to_string(::geteuid());
  }
  // A directory that is already gone is no error here, which the parent_missing case relies on,
  // and links are removed without following them.
  void TearDown() override { fs::remove_all(dir_); }

  // Looks at a link itself, not its target. When nothing is there the struct stays all zero.
  struct stat lstat_folder() const {
    struct stat st {};
    ::lstat(folder_.c_str(), &st);
    return st;
  }

  std::string dir_;
  std::string folder_;
};

TEST_P(PrivateFolder, IsMadeOrTrustedOnlyWhenItIsThisUsersOwn) {
  const FolderCase& c = GetParam();
  if (c.needs_root && ::geteuid() != 0) GTEST_SKIP() << "needs root to hand a folder to another user";
  c.arrange(dir_, folder_);
  const struct stat before = lstat_folder();

  // The umask belongs to the whole process, so it is put back before the assertions, which may
  // leave the test early.
  const mode_t old_umask = ::umask(c.umask_value);
  const auto result = ensure_private_folder(folder_);
  ::umask(old_umask);

  const struct stat after = lstat_folder();
  if (c.accepted) {
    ASSERT_TRUE(result.ok()) << result.error().message;
    EXPECT_TRUE(S_ISDIR(after.st_mode));
    // The mask includes the setuid, setgid and sticky bits, so none of those may be set either.
    EXPECT_EQ(after.st_mode & 07777, 0700u);
    EXPECT_EQ(after.st_uid, ::geteuid());
  } else {
    ASSERT_FALSE(result.ok());
    EXPECT_NE(result.error().message.find(c.reason), std::string::npos) << result.error().message;
    // What was there is left as it was: neither taken over nor changed.
    EXPECT_EQ(after.st_ino, before.st_ino);
    // The mode holds the file type too, so a link or file replaced by a folder would show here.
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PrivateFolder,
    testing::Values(
        FolderCase{"missing_is_made_0700", [](auto&, auto&) {}, true, ""},
        // A umask that takes the owner's own bits still gives a usable 0700 folder.
        FolderCase{"missing_under_a_strict_umask", [](auto&, auto&) {}, true, "", false, 0377},
        FolderCase{"ours_is_used", [](auto&, auto& folder) { make_folder(folder, 0700); }, true,
                   ""},
        FolderCase{"symbolic_link_to_a_folder_of_ours",
                   [](auto& dir, auto& folder) {
                     make_folder(dir + "/elsewhere", 0700);
                     ASSERT_EQ(::symlink((dir + "/elsewhere").c_str(), folder.c_str()), 0);
                   },
                   false, "symbolic link"},
        FolderCase{"dangling_symbolic_link",
                   [](auto& dir, auto& folder) {
                     // The target is never created: stat would report nothing there, while lstat
                     // finds the link.
                     ASSERT_EQ(::symlink((dir + "/nowhere").c_str(), folder.c_str()), 0);
                   },
                   false, "symbolic link"},
        FolderCase{"another_users",
                   [](auto&, auto& folder) {
                     // Mode 0700 leaves the owner as the only thing wrong.
                     make_folder(folder, 0700);
                     ASSERT_EQ(::chown(folder.c_str(), kOtherUser, kOtherUser), 0);
                   },
                   false, "another user", true},
        FolderCase{"open_to_everyone", [](auto&, auto& folder) { make_folder(folder, 0777); },
                   false, "mode 0777"},
        FolderCase{"open_to_the_group", [](auto&, auto& folder) { make_folder(folder, 0750); },
                   false, "mode 0750"},
        FolderCase{"sticky_and_open", [](auto&, auto& folder) { make_folder(folder, 01733); },
                   false, "mode 1733"},
        FolderCase{"a_file",
                   [](auto&, auto& folder) {
                     const int fd = ::open(folder.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
                     ASSERT_GE(fd, 0);
                     ::close(fd);
                   },
                   false, "not a folder"},
        FolderCase{"parent_missing",
                   [](auto& dir, auto&) { fs::remove_all(dir); },
                   false, "cannot create"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace brenvale::platform::posix
