#include "platform/posix/files/private_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace brenvale::platform::posix {

namespace {

constexpr mode_t kPrivateMode = 0700;

Error failed(const std::string& what, int error) {
  return Error{what + ": " + std::strerror(error)};
}

}  // namespace

Result<void> ensure_private_folder(const std::string& folder) {
  bool created = false;
  if (::mkdir(folder.c_str(), kPrivateMode) == 0) {
    created = true;
  } else if (errno != EEXIST) {
    return failed("cannot create " + folder, errno);
  }
  // Opened without following a link and only as a directory, then checked through the open
  // descriptor, so what is checked is what is there (no swap between a check and its use).
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    struct stat link {};
    if ((error == ELOOP || error == ENOTDIR) && ::lstat(folder.c_str(), &link) == 0) {
      return Error{folder + (S_ISLNK(link.st_mode) ? " is a symbolic link, not a folder"
                                                   : " is not a folder")};
    }
    return failed("cannot open " + folder, error);
  }
  struct stat st {};
  int error = ::fstat(fd, &st) == 0 ? 0 : errno;
  // The umask may have taken bits of the owner's own: the folder just made gets exactly 0700.
  if (error == 0 && created && st.st_uid == ::geteuid() && (st.st_mode & 07777) != kPrivateMode) {
    if (::fchmod(fd, kPrivateMode) == 0) st.st_mode = (st.st_mode & ~07777) | kPrivateMode;
  }
  ::close(fd);
  if (error != 0) return failed("cannot examine " + folder, error);
  if (!S_ISDIR(st.st_mode)) return Error{folder + " is not a folder"};
  if (st.st_uid != ::geteuid()) {
    return Error{folder + " belongs to another user (uid " + std::to_string(st.st_uid) + ")"};
  }
  if ((st.st_mode & 07777) != kPrivateMode) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    return Error{folder + " has mode " + mode + ", not 0700"};
  }
  return {};
}

}  // namespace brenvale::platform::posix
