#include "platform/posix/start/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "core/files/file_descriptor.h"
#include "core/start/log.h"
#include "platform/posix/files/private_folder.h"

namespace brenvale::platform::posix {
namespace {

std::optional<sockaddr_un> address_of(const std::string& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof(addr.sun_path)) return std::nullopt;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return addr;
}

std::optional<uid_t> peer_uid(int fd) {
  ucred cred{};
  socklen_t len = sizeof(cred);
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return std::nullopt;
  return cred.uid;
}

bool same_user(int fd) {
  auto uid = peer_uid(fd);
  return uid && *uid == geteuid();
}

// False with errno set when the peer did not take all of it (EAGAIN: not within the timeout).
bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = EPIPE;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// What sits at the socket path when connecting to it was refused.
struct Refused {
  bool present = false;
  bool socket = false;  // a socket file (of any user)
  bool ours = false;    // a socket file of this user
  dev_t dev = 0;
  ino_t ino = 0;
};

Refused refused_at(const std::string& path) {
  Refused found;
  struct stat st{};
  if (lstat(path.c_str(), &st) != 0) return found;
  found.present = true;
  found.socket = S_ISSOCK(st.st_mode);
  found.ours = found.socket && st.st_uid == geteuid();
  found.dev = st.st_dev;
  found.ino = st.st_ino;
  return found;
}

// A stale socket is removed only when it is a socket of this user: in the shared /tmp a
// file of another user must not be touched (the sticky bit would refuse it anyway). It is
// removed only while the path still names the socket that refused: another launch may have
// replaced it with its own live one since.
bool remove_stale(const std::string& path, const Refused& stale) {
  struct stat st{};
  if (lstat(path.c_str(), &st) != 0) return errno == ENOENT;
  if (st.st_dev != stale.dev || st.st_ino != stale.ino) return true;
  return unlink(path.c_str()) == 0 || errno == ENOENT;
}

// A name for the listening socket beside the final one, before it takes the final name.
std::string private_name(const std::string& socket_path) {
  const auto slash = socket_path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : socket_path.substr(0, slash);
  std::random_device entropy;
  char name[48];
  std::snprintf(name, sizeof(name), "/.si-%ld-%08x", static_cast<long>(::getpid()),
                static_cast<unsigned>(entropy()));
  return folder + name;
}

std::string error_text(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

constexpr int kAcceptRetryMs = 200;

}  // namespace

Result<std::string> single_instance_socket_path(std::string_view identifier) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  auto location = core::single_instance_socket_location(
      identifier, runtime ? std::optional<std::string_view>(runtime) : std::nullopt, ::geteuid());
  if (location.private_folder) {
    auto ready = ensure_private_folder(*location.private_folder);
    if (!ready) return ready.error();
  }
  return std::move(location.path);
}

SingleInstanceGuard::Started SingleInstanceGuard::start(const std::string& socket_path,
                                                        const std::string& message,
                                                        SecondLaunch on_second_launch,
                                                        GuardLimits limits) {
  Started started;
  auto addr = address_of(socket_path);
  if (!addr) {
    started.detail = "socket path too long: " + socket_path;
    return started;
  }

  // The listening socket gets its final name only once it listens, and through link(), which
  // fails when the name is taken: of launches started together exactly one takes it, and a
  // socket found at the path either listens or belongs to a process that has ended.
  core::FileDescriptor listener;
  std::string listening_path;
  struct stat listening{};
  struct Unlink {
    const std::string& path;
    ~Unlink() { if (!path.empty()) ::unlink(path.c_str()); }
  } drop_private_name{listening_path};

  constexpr int kAttempts = 8;
  bool taken = false;
  for (int attempt = 0; attempt < kAttempts && !taken; ++attempt) {
    core::FileDescriptor client(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (client.get() < 0) {
      started.detail = error_text("socket");
      return started;
    }
    if (::connect(client.get(), reinterpret_cast<const sockaddr*>(&*addr), sizeof(*addr)) == 0) {
      // Only an instance of this user gets the message (it carries our directory and
      // arguments).
      if (!same_user(client.get())) {
        started.detail = "the socket belongs to another user: " + socket_path;
        return started;
      }
      timeval timeout{limits.read_timeout_ms / 1000, (limits.read_timeout_ms % 1000) * 1000};
      setsockopt(client.get(), SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout));
      if (!write_all(client.get(), message)) {
        // The running instance stays the one instance; it just never learns of this launch.
        started.detail = error_text("the running instance did not take the hand-over");
        started.outcome = core::GuardOutcome::kHandOverFailed;
        return started;
      }
      started.outcome = core::GuardOutcome::kHandedOver;
      return started;
    }
    if (errno == ECONNREFUSED) {
      const Refused found = refused_at(socket_path);
      if (found.present) {
        if (!found.socket) {
          started.detail = socket_path + " is not a socket; it is left as it is";
          return started;
        }
        if (!found.ours) {
          started.detail = "the socket belongs to another user: " + socket_path;
          return started;
        }
        // Nobody listens: the instance that made it has ended.
        if (!remove_stale(socket_path, found)) {
          started.detail = error_text(("cannot remove the stale socket " + socket_path).c_str());
          return started;
        }
      }
    } else if (errno != ENOENT) {
      started.detail = error_text("connect");
      return started;
    }

    // No running instance: this process becomes it.
    if (listener.get() < 0) {
      const std::string name = private_name(socket_path);
      auto private_addr = address_of(name);
      if (!private_addr) {
        started.detail = "socket path too long: " + name;
        return started;
      }
      core::FileDescriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
      if (fd.get() < 0) {
        started.detail = error_text("socket");
        return started;
      }
      if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&*private_addr),
                 sizeof(*private_addr)) != 0) {
        started.detail = error_text("bind");
        return started;
      }
      listening_path = name;
      // Only this user may connect at all; the peer check below still applies.
      if (::chmod(name.c_str(), 0600) != 0) {
        started.detail = error_text("chmod");
        return started;
      }
      if (::listen(fd.get(), 8) != 0 || ::stat(name.c_str(), &listening) != 0) {
        started.detail = error_text("listen");
        return started;
      }
      listener.reset(fd.release());
    }
    if (::link(listening_path.c_str(), socket_path.c_str()) == 0) {
      taken = true;
      break;
    }
    if (errno != EEXIST) {
      started.detail = error_text(("cannot create " + socket_path).c_str());
      return started;
    }
    // Another launch took the name first: hand over to it.
  }
  if (!taken) {
    started.detail = "the socket path kept changing under this launch: " + socket_path;
    return started;
  }
  started.guard.reset(new SingleInstanceGuard(socket_path, listener.release(), listening.st_dev,
                                              listening.st_ino, std::move(on_second_launch),
                                              limits));
  if (started.guard->stop_fds_[0] < 0) {
    started.guard.reset();
    started.detail = error_text("pipe");
    return started;
  }
  started.outcome = core::GuardOutcome::kListening;
  return started;
}

SingleInstanceGuard::SingleInstanceGuard(std::string path, int listen_fd, dev_t dev, ino_t ino,
                                         SecondLaunch callback, GuardLimits limits)
    : path_(std::move(path)), listen_fd_(listen_fd), dev_(dev), ino_(ino),
      callback_(std::move(callback)), limits_(limits) {
  if (::pipe2(stop_fds_, O_CLOEXEC) != 0) {
    stop_fds_[0] = stop_fds_[1] = -1;
    return;
  }
  thread_ = std::thread([this] { listen_loop(); });
}

SingleInstanceGuard::~SingleInstanceGuard() {
  if (thread_.joinable()) {
    char stop = 1;
    while (::write(stop_fds_[1], &stop, 1) < 0 && errno == EINTR) {
    }
    thread_.join();
  }
  for (int fd : stop_fds_) {
    if (fd >= 0) ::close(fd);
  }
  if (listen_fd_ >= 0) ::close(listen_fd_);
  // Another instance may have taken the name over since; leave its socket alone.
  struct stat st{};
  if (::lstat(path_.c_str(), &st) == 0 && st.st_dev == dev_ && st.st_ino == ino_) {
    ::unlink(path_.c_str());
  }
}

void SingleInstanceGuard::listen_loop() {
  bool accept_failing = false;
  while (true) {
    pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {stop_fds_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents != 0) return;
    if (fds[0].revents & POLLIN) {
      core::FileDescriptor client(
          ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
      if (client.get() < 0) {
        if (errno == EINTR || errno == EAGAIN || errno == ECONNABORTED) continue;
        // Out of descriptors or memory the connection stays queued and poll reports it again
        // at once: wait before the next try rather than spin.
        if (!accept_failing) log::unexpected(error_text("single instance: accept"));
        accept_failing = true;
        pollfd stop{stop_fds_[0], POLLIN, 0};
        if (::poll(&stop, 1, kAcceptRetryMs) > 0) return;
        continue;
      }
      accept_failing = false;
      if (same_user(client.get())) serve(client.get());
    }
  }
}

// Reads one message until the peer closes; a message that is too large, too slow or not
// well formed is dropped.
void SingleInstanceGuard::serve(int client) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(limits_.read_timeout_ms);
  std::string message;
  char buffer[4096];
  while (true) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return;
    pollfd fds[2] = {{client, POLLIN, 0}, {stop_fds_[0], POLLIN, 0}};
    int ready = ::poll(fds, 2, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0 || fds[1].revents != 0) return;
    ssize_t n = ::read(client, buffer, sizeof(buffer));
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n < 0) return;
    if (n == 0) break;
    if (message.size() + static_cast<std::size_t>(n) > limits_.max_message_bytes) return;
    message.append(buffer, static_cast<std::size_t>(n));
  }
  if (auto handover = core::decode_handover(message); handover && callback_) callback_(*handover);
}

}  // namespace brenvale::platform::posix
