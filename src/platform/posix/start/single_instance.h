// The single-instance guard: a per-user Unix-domain socket. A second launch that reaches a
// running instance writes its hand-over message and ends; otherwise this process listens
// on a background thread and reports each hand-over to a callback.
#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "base/result.h"
#include "core/start/handover.h"
#include "core/start/single_instance_path.h"
#include "core/start/startup.h"

namespace brenvale::platform::posix {

// The socket path of this user and process environment (see core/start/single_instance_path.h),
// with its private folder in /tmp made and checked when it lives there; else why the guard
// cannot be trusted there.
Result<std::string> single_instance_socket_path(std::string_view identifier);

struct GuardLimits {
  std::size_t max_message_bytes = 1024 * 1024;
  int read_timeout_ms = 2000;
};

class SingleInstanceGuard {
 public:
  // Called on the listener thread with each well-formed hand-over from a peer of this user.
  using SecondLaunch = std::function<void(const core::HandOver&)>;

  struct Started {
    core::GuardOutcome outcome = core::GuardOutcome::kUnavailable;
    std::unique_ptr<SingleInstanceGuard> guard;  // set when listening
    std::string detail;                          // why the guard is unavailable
  };

  static Started start(const std::string& socket_path, const std::string& message,
                       SecondLaunch on_second_launch, GuardLimits limits = {});

  // Stops listening and removes the socket file if it is still ours.
  ~SingleInstanceGuard();
  SingleInstanceGuard(const SingleInstanceGuard&) = delete;
  SingleInstanceGuard& operator=(const SingleInstanceGuard&) = delete;

  const std::string& path() const { return path_; }

 private:
  SingleInstanceGuard(std::string path, int listen_fd, dev_t dev, ino_t ino,
                      SecondLaunch callback, GuardLimits limits);
  void listen_loop();
  void serve(int client);

  std::string path_;
  int listen_fd_ = -1;
  int stop_fds_[2] = {-1, -1};
  dev_t dev_ = 0;
  ino_t ino_ = 0;
  SecondLaunch callback_;
  GuardLimits limits_;
  std::thread thread_;
};

}  // namespace brenvale::platform::posix
