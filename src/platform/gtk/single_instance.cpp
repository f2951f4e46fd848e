/*
 * Makes one process per user the running instance and passes a later launch's message to it over a
 * Unix socket. The start function first tries to connect: if that works, it sends the message; if
 * nobody answers, it clears a leftover socket, binds the path and returns a guard. The guard owns
 * the listener, a stop pipe and a thread that accepts clients one at a time and gives decoded
 * messages to the callback. Both ends compare the peer's user id with their own before data
 * passes. Destroying the guard wakes and joins the thread before any descriptor it polls is
 * closed.
 */
#include "platform/gtk/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace brenvale::platform::gtk {
namespace {

// Owns one descriptor and closes it on scope exit, which covers the early returns below; a
// negative value means nothing is owned.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { if (fd_ >= 0) ::close(fd_); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() { int fd = fd_; fd_ = -1; return fd; }

 private:
  int fd_;
};

// The path must fit with its terminating zero: with the 108 bytes sun_path has on Linux, 107
// characters pass and 108 do not. An empty path is refused too, since a leading zero byte would
// select Linux's abstract namespace.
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

// Credentials that cannot be read count as another user.
bool same_user(int fd) {
  auto uid = peer_uid(fd);
  return uid && *uid == geteuid();
}

bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    // MSG_NOSIGNAL turns a peer that has gone into an EPIPE error instead of a SIGPIPE that would
    // end the process. One send may take part of the data, so the loop drops what was taken and
    // goes on.
    ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// A stale socket is removed only when it is a socket of this user: in the shared /tmp a
// file of another user must not be touched (the sticky bit would refuse it anyway).
bool remove_stale(const std::string& path) {
  struct stat st{};
  // lstat looks at the name itself, so a symbolic link fails the socket test rather than being
  // followed. A missing file counts as success because the name is free to bind.
  if (lstat(path.c_str(), &st) != 0) return errno == ENOENT;
  if (!S_ISSOCK(st.st_mode) || st.st_uid != geteuid()) return false;
  return unlink(path.c_str()) == 0 || errno == ENOENT;
}

std::string error_text(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

}  // namespace

// For example, my.app-x becomes my_app_x_si.sock.
std::string single_instance_file_name(std::string_view identifier) {
  std::string name(identifier);
  for (char& c : name) {
    if (c == '.' || c == '-') c = '_';
  }
  return name + "_si.sock";
}

std::string single_instance_socket_path(std::string_view identifier) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/') {
    return std::string(runtime) + "/" + single_instance_file_name(identifier);
  }
  std::string name = single_instance_file_name(identifier);
  // The shared /tmp needs a name per user, so the uid goes in before the suffix: for uid 1000,
  // my_app_si.sock becomes my_app_si-1000.sock.
  name.insert(name.size() - std::string_view(".sock").size(), "-" + std::to_string(geteuid()));
  return "/tmp/" + name;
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

  Fd client(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (client.get() < 0) {
    started.detail = error_text("socket");
    return started;
  }
  if (::connect(client.get(), reinterpret_cast<const sockaddr*>(&*addr), sizeof(*addr)) == 0) {
    // Only an instance of this user gets the message (it carries our directory and arguments).
    if (!same_user(client.get())) {
      started.detail = "the socket belongs to another user: " + socket_path;
      return started;
    }
    // Splits milliseconds into seconds and microseconds: 2500 gives 2 s and 500000 us. It bounds
    // each blocking send to an instance that has stopped reading.
    timeval timeout{limits.read_timeout_ms / 1000, (limits.read_timeout_ms % 1000) * 1000};
    setsockopt(client.get(), SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout));
    write_all(client.get(), message);
    started.outcome = core::GuardOutcome::kHandedOver;
    return started;
  }
  // ECONNREFUSED means a socket file without a listener, ENOENT no file at all; both leave the
  // name to be claimed. Other errors say nothing of the kind, so the file is left alone.
  if (errno != ECONNREFUSED && errno != ENOENT) {
    started.detail = error_text("connect");
    return started;
  }

  // No running instance: this process becomes it.
  if (!remove_stale(socket_path)) {
    started.detail = "cannot remove the stale socket " + socket_path;
    return started;
  }
  Fd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (listener.get() < 0) {
    started.detail = error_text("socket");
    return started;
  }
  if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&*addr), sizeof(*addr)) != 0) {
    started.detail = error_text("bind");
    return started;
  }
  // Only this user may connect at all; the peer check below still applies.
  ::chmod(socket_path.c_str(), 0600);
  // The device and inode identify the socket file just bound; the destructor compares them before
  // it unlinks the path.
  struct stat st{};
  if (::listen(listener.get(), 8) != 0 || ::stat(socket_path.c_str(), &st) != 0) {
    started.detail = error_text("listen");
    ::unlink(socket_path.c_str());
    return started;
  }
  // release hands the listener to the guard; without it the local Fd would close the descriptor
  // the thread is polling.
  started.guard.reset(new SingleInstanceGuard(socket_path, listener.release(), st.st_dev,
                                              st.st_ino, std::move(on_second_launch), limits));
  // The constructor reports a failed pipe through -1 and starts no thread. Resetting the guard
  // then closes the listener and removes the socket.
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
  // Started last, because the loop reads the listener, the pipe and the limits at once.
  thread_ = std::thread([this] { listen_loop(); });
}

// Must not run on the listening thread, for instance from inside the callback, as join would then
// wait for itself.
SingleInstanceGuard::~SingleInstanceGuard() {
  if (thread_.joinable()) {
    char stop = 1;
    // The byte is never read, so the pipe stays readable and stops both polls: the one in serve
    // and then the one in listen_loop.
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
  while (true) {
    pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {stop_fds_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Stop is looked at before the listener, so a waiting connection does not delay shutdown.
    if (fds[1].revents != 0) return;
    if (fds[0].revents & POLLIN) {
      // Non-blocking, so a read after a false wake-up returns EAGAIN instead of holding the thread
      // past the deadline.
      Fd client(::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
      if (client.get() >= 0 && same_user(client.get())) serve(client.get());
    }
  }
}

// Reads one message until the peer closes; a message that is too large, too slow or not
// well formed is dropped.
void SingleInstanceGuard::serve(int client) {
  using Clock = std::chrono::steady_clock;
  // One deadline covers the whole message, so a peer sending a byte at a time gains no extra time.
  // The steady clock ignores changes to the system time.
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
    // End of stream is the only end mark; the sender produces it when its client descriptor closes
    // on return from start.
    if (n == 0) break;
    // Checked before appending, so the buffer never exceeds the limit. With a limit of 10000, 8192
    // bytes held plus 1808 is accepted and plus 1809 is dropped.
    if (message.size() + static_cast<std::size_t>(n) > limits_.max_message_bytes) return;
    message.append(buffer, static_cast<std::size_t>(n));
  }
  // The callback runs on the listening thread, and no other client is served until it returns.
  if (auto handover = core::decode_handover(message); handover && callback_) callback_(*handover);
}

}  // namespace brenvale::platform::gtk
