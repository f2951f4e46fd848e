/*
 * Replaces chmod() and pthread_attr_init() for the whole test program, since calls bind to the
 * program's own definitions before the C library's. Arming records the calling thread and an error
 * number under one mutex; the next matching call on that thread takes the error, clears it and
 * fails. Calls that do not match are passed on to the next definition of the name, found with
 * dlsym.
 */
#include "failing_calls.h"

#include <dlfcn.h>
#include <pthread.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>

namespace brenvale::testing_support {
namespace {

// Only the test's own thread: other threads (GLib's, the bus's) go on as ever.
std::mutex mutex;
std::thread::id failing_thread;
std::string chmod_folder;
int chmod_error = 0;
int attr_init_error = 0;

// Zero means nothing is armed. Reads shared state, so the caller holds the mutex.
bool armed(int error) { return error != 0 && std::this_thread::get_id() == failing_thread; }

// The C library's own function of that name.
template <class F>
F next(const char* name) {
  return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

void fail_next_chmod_under(std::string folder, int error) {
  std::lock_guard lock(mutex);
  failing_thread = std::this_thread::get_id();
  // With /tmp/a armed, the slash keeps /tmp/ab/x from matching; /tmp/a itself does not match
  // either.
  chmod_folder = std::move(folder) + "/";
  chmod_error = error;
}

void fail_next_pthread_attr_init(int error) {
  std::lock_guard lock(mutex);
  failing_thread = std::this_thread::get_id();
  attr_init_error = error;
}

}  // namespace brenvale::testing_support

using brenvale::testing_support::armed;
using brenvale::testing_support::attr_init_error;
using brenvale::testing_support::chmod_error;
using brenvale::testing_support::chmod_folder;

extern "C" int chmod(const char* path, mode_t mode) noexcept {
  {
    std::lock_guard lock(brenvale::testing_support::mutex);
    if (armed(chmod_error) && std::strncmp(path, chmod_folder.c_str(), chmod_folder.size()) == 0) {
      errno = chmod_error;
      // Cleared here, so a retry by the program reaches the real function.
      chmod_error = 0;
      return -1;
    }
  }
  static const auto real = brenvale::testing_support::next<int (*)(const char*, mode_t)>("chmod");
  return real(path, mode);
}

extern "C" int pthread_attr_init(pthread_attr_t* attributes) noexcept {
  {
    std::lock_guard lock(brenvale::testing_support::mutex);
    if (armed(attr_init_error)) {
      // pthread functions return their error instead of setting errno.
      const int error = attr_init_error;
      attr_init_error = 0;
      // What a caller that ignores the result goes on with: attributes of nothing.
      std::memset(attributes, 0, sizeof *attributes);
      return error;
    }
  }
  static const auto real =
      brenvale::testing_support::next<int (*)(pthread_attr_t*)>("pthread_attr_init");
  return real(attributes);
}
