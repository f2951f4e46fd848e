/*
 * Writes a file by filling a temporary one beside it and renaming that over the target. The order
 * carries the guarantee: the contents are written, flushed and closed before the rename, and the
 * folder is flushed after it. TemporaryFile owns the descriptor and the path meanwhile, so an
 * early return in between cleans up through its destructor.
 */
#include "core/files/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <string>

namespace brenvale::core {

namespace {

// Takes the error number by value, because building the text may itself change errno.
Error os_error(const std::string& what, const std::filesystem::path& path, int error) {
  return Error{what + " " + path.string() + ": " + std::strerror(error)};
}

// Closes the descriptor and removes the temporary file unless the rename has taken it over.
class TemporaryFile {
 public:
  TemporaryFile(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
  ~TemporaryFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  int fd() const { return fd_; }
  const std::filesystem::path& path() const { return path_; }
  // Closes the descriptor, reporting the error close() gives.
  int close() {
    const int result = ::close(fd_);
    // Cleared even when close() fails, so that the destructor does not close the same number
    // again; another open file could have it by then.
    fd_ = -1;
    return result;
  }
  // An empty path tells the destructor that there is nothing to unlink, so call this only after
  // the rename has succeeded.
  void renamed() { path_.clear(); }

 private:
  int fd_;
  std::filesystem::path path_;
};

Result<void> write_all(int fd, std::string_view contents, const std::filesystem::path& path) {
  while (!contents.empty()) {
    const ssize_t written = ::write(fd, contents.data(), contents.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return os_error("cannot write", path, errno);
    }
    // write() may take fewer bytes than asked; the rest goes in the next round.
    contents.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

// Makes the rename itself durable. Best effort: the new file is in place either way.
void sync_folder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

Result<void> create_folders(const std::filesystem::path& folder) {
  std::filesystem::path partial;
  // Grows the path one part at a time: `/a/b` tries `/`, `/a` and `/a/b`. EEXIST also comes for a
  // plain file in the way, which the next mkdir or the stat below then reports.
  for (const auto& part : folder) {
    partial /= part;
    if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
      return os_error("cannot create folder", partial, errno);
    }
  }
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) return os_error("cannot reach", folder, errno);
  if (!S_ISDIR(info.st_mode)) return Error{folder.string() + " is not a folder"};
  return {};
}

Result<void> replace_file_atomically(const std::filesystem::path& file, std::string_view contents) {
  std::filesystem::path folder = file.parent_path();
  // A bare file name has an empty parent path, which mkdir and stat could not use.
  if (folder.empty()) folder = ".";
  if (auto made = create_folders(folder); !made) return made;

  // A fresh name beside the file, created exclusively so nothing else is ever overwritten.
  std::random_device entropy;
  int fd = -1;
  std::filesystem::path temporary;
  for (int attempt = 0; fd < 0 && attempt < 16; ++attempt) {
    temporary = folder / ("." + file.filename().string() + ".tmp-" + std::to_string(::getpid()) +
                          "-" + std::to_string(entropy()));
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    // A taken name gives EEXIST and leads to another random number, 16 tries in all; any other
    // error ends the search at once.
    if (fd < 0 && errno != EEXIST) return os_error("cannot create", temporary, errno);
  }
  if (fd < 0) return Error{"cannot create a temporary file in " + folder.string()};
  TemporaryFile out(fd, temporary);

  if (auto written = write_all(out.fd(), contents, out.path()); !written) return written;
  if (::fsync(out.fd()) != 0) return os_error("cannot flush", out.path(), errno);
  // Closed before the rename because close() can still report a failed write, and at this point
  // the old file is in place.
  if (out.close() != 0) return os_error("cannot close", out.path(), errno);
  if (::rename(out.path().c_str(), file.c_str()) != 0) {
    return os_error("cannot replace", file, errno);
  }
  out.renamed();
  sync_folder(folder);
  return {};
}

}  // namespace brenvale::core
