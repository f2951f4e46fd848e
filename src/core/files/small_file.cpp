/*
 * Reads a regular file into a string, up to a size the caller sets. read_small_file_if_present
 * does the work and keeps three outcomes apart: contents, no file, and an error; read_small_file
 * calls it and turns the second into an error. The file is opened first and checked through the
 * descriptor, so the check and the reads concern the same file even if the path changes meanwhile.
 */
#include "core/files/small_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/files/file_descriptor.h"

namespace brenvale::core {

namespace {

Error cannot_read(const std::filesystem::path& file, const std::string& reason) {
  return Error{"cannot read " + file.string() + ": " + reason};
}

// Whole multiples of 1024 are shown in KiB: 65536 gives `64 KiB`, 1000 gives `1000 bytes`.
std::string size_text(std::size_t bytes) {
  if (bytes % 1024 == 0) return std::to_string(bytes / 1024) + " KiB";
  return std::to_string(bytes) + " bytes";
}

}  // namespace

Result<std::optional<std::string>> read_small_file_if_present(const std::filesystem::path& file,
                                                              std::size_t max_bytes) {
  // Non-blocking, so that a FIFO put in the file's place cannot hold the caller; fstat then
  // turns away everything but a regular file.
  const FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return std::optional<std::string>();
    return cannot_read(file, std::strerror(errno));
  }
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0) return cannot_read(file, std::strerror(errno));
  if (!S_ISREG(status.st_mode)) return cannot_read(file, "not a regular file");
  std::string text;
  char buffer[4096];
  while (true) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return cannot_read(file, std::strerror(errno));
    if (n == 0) break;
    // Counts the bytes really read, so a file that grows during the read is still held to the
    // limit; exactly max_bytes is accepted.
    if (text.size() + static_cast<std::size_t>(n) > max_bytes) {
      return cannot_read(file, "larger than " + size_text(max_bytes));
    }
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return std::optional<std::string>(std::move(text));
}

Result<std::string> read_small_file(const std::filesystem::path& file, std::size_t max_bytes) {
  auto text = read_small_file_if_present(file, max_bytes);
  if (!text) return text.error();
  if (!text.value()) return cannot_read(file, std::strerror(ENOENT));
  return std::move(*text.value());
}

}  // namespace brenvale::core
