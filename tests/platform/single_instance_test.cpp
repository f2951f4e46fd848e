/*
 * Starts SingleInstanceGuard on a socket path in a fresh temporary directory and checks which
 * launch listens, which hands its message over and which goes on without a guard. A first start
 * listens; a later one on the same path connects and sends its working directory and arguments,
 * which the listener passes to the callback from Received. Tests wait there on a condition
 * variable, since hand-overs arrive on another thread. A guard must be gone before the Received it
 * reports to, so the fixture owns that object and the tests hold their guards as locals. Tests
 * that need another user or their own descriptor limit fork a child and read its exit status.
 */
#include "platform/posix/start/single_instance.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "failing_calls.h"

namespace brenvale::platform::posix {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using core::single_instance_file_name;

// Hand-overs seen by the running instance, waited for across threads.
class Received {
 public:
  // The callback keeps a pointer to this object, so the object must outlive the guard it is given
  // to.
  SingleInstanceGuard::SecondLaunch callback() {
    return [this](const core::HandOver& h) {
      std::lock_guard lock(mutex_);
      seen_.push_back(h);
      changed_.notify_all();
    };
  }
  // Waits (generously) until `count` hand-overs arrived.
  bool wait_for(std::size_t count) {
    std::unique_lock lock(mutex_);
    // The condition is checked under the lock before sleeping, so hand-overs that came earlier
    // count. More than `count` also passes; tests that need an exact number check seen()
    // afterwards.
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return seen_.size() >= count; });
  }
  std::vector<core::HandOver> seen() {
    // Returns a copy made under the lock, so a test can read it while the listener goes on adding.
    std::lock_guard lock(mutex_);
    return seen_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<core::HandOver> seen_;
};

// Returns a connected descriptor that the caller must close, or -1 when nobody accepts connections
// at the path.
int connect_to(const std::string& path) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof(addr.sun_path), "%s", path.c_str());
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Sends bytes as they are, without the guard's client code. An empty string skips the loop, so the
// peer just connects and closes.
void send_raw(const std::string& path, const std::string& bytes) {
  int fd = connect_to(path);
  if (fd < 0) return;
  std::string_view rest = bytes;
  while (!rest.empty()) {
    // One send may take only part of the bytes. The listener may also close first, and without
    // MSG_NOSIGNAL the resulting SIGPIPE would end the whole test program.
    ssize_t n = ::send(fd, rest.data(), rest.size(), MSG_NOSIGNAL);
    if (n <= 0) break;
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  ::close(fd);
}

// The working directory, two NULs, then the arguments with one NUL between them. The s suffix
// keeps the embedded NULs; a plain literal converted to std::string would stop after "/home/ana".
const std::string kMessage = "/home/ana\0\0/usr/bin/brenvale-desktop\0--minimized"s;

class SingleInstance : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/brenvale-si-XXXXXX";
    dir_ = ::mkdtemp(pattern);
    path_ = dir_ + "/" + single_instance_file_name("com.brenvale.desktop");
  }
  void TearDown() override { fs::remove_all(dir_); }

  SingleInstanceGuard::Started start(const std::string& message = kMessage,
                                     GuardLimits limits = {}) {
    // Each launch made this way reports to the same received_, so a test can count hand-overs
    // whichever launch listens.
    return SingleInstanceGuard::start(path_, message, received_.callback(), limits);
  }

  std::string dir_;
  std::string path_;
  Received received_;
};

TEST_F(SingleInstance, FirstLaunchListensOnAPrivateSocket) {
  auto first = start();
  ASSERT_EQ(first.outcome, core::GuardOutcome::kListening) << first.detail;
  struct stat st{};
  ASSERT_EQ(::stat(path_.c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  // No bit for group or others may be set; the owner's bits are left open.
  EXPECT_EQ(st.st_mode & 077, 0u);
}

TEST_F(SingleInstance, SecondLaunchHandsItsMessageOver) {
  auto first = start();
  ASSERT_EQ(first.outcome, core::GuardOutcome::kListening);
  // This launch is expected to hand over, so it needs no callback of its own.
  auto second = SingleInstanceGuard::start(path_, kMessage, nullptr);
  EXPECT_EQ(second.outcome, core::GuardOutcome::kHandedOver);
  EXPECT_EQ(second.guard, nullptr);
  // kHandedOver tells only what the sender saw; the callback runs on the listener's side and may
  // come a little later.
  ASSERT_TRUE(received_.wait_for(1));
  auto seen = received_.seen();
  EXPECT_EQ(seen[0].working_directory, "/home/ana");
  EXPECT_EQ(seen[0].arguments,
            (std::vector<std::string>{"/usr/bin/brenvale-desktop", "--minimized"}));
}

TEST_F(SingleInstance, AHandOverTheRunningInstanceNeverReadsIsAFailureNotASuccess) {
  // An instance that listens but never reads: the message cannot all go out in time.
  const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof(addr.sun_path), "%s", path_.c_str());
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
  // The backlog lets a connect succeed although nothing here ever calls accept, so the launch gets
  // as far as sending.
  ASSERT_EQ(::listen(listener, 8), 0);
  GuardLimits limits;
  limits.read_timeout_ms = 200;
  // A well-formed message of a little over 8 MiB, far more than the socket buffers usually hold. A
  // short one could fit in them whole and look delivered.
  const std::string large = "/home/ana\0\0prog\0"s + std::string(8 * 1024 * 1024, 'x');
  auto second = SingleInstanceGuard::start(path_, large, nullptr, limits);
  ::close(listener);
  EXPECT_EQ(second.outcome, core::GuardOutcome::kHandOverFailed);
  EXPECT_EQ(second.guard, nullptr);
  EXPECT_NE(second.detail.find("did not take the hand-over"), std::string::npos) << second.detail;
}

// Out of file descriptors, a waiting connection cannot be accepted; the listener must wait
// for descriptors rather than spin on it, and take the connection once it can. In a child
// process, whose descriptor limit and CPU time are its own.
TEST_F(SingleInstance, ListenerOutOfDescriptorsWaitsInsteadOfSpinning) {
  // Fork copies only the calling thread, so the guard is started inside the child. The child
  // leaves through _exit with a code for each failure, which keeps it from running the fixture's
  // teardown and removing the directory under the parent.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    Received received;
    auto first = SingleInstanceGuard::start(path_, kMessage, received.callback());
    if (first.outcome != core::GuardOutcome::kListening) ::_exit(10);
    // Made before the descriptors run out, because the later connect needs this one and no new
    // one.
    const int client = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    // A low soft limit makes using up the descriptors quick.
    limit.rlim_cur = 64;
    ::setrlimit(RLIMIT_NOFILE, &limit);
    std::vector<int> fillers;
    // Opens /dev/null until the limit makes open fail, leaving no descriptor for an accept.
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) fillers.push_back(fd);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof(addr.sun_path), "%s", path_.c_str());
    // Succeeds without an accept: the connection waits in the backlog and keeps the listening
    // socket readable, which is what could make a listener spin.
    if (::connect(client, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) ::_exit(11);

    timespec before{}, after{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &before);
    // This clock adds up the CPU time of all threads in the process. The sleeping thread adds
    // almost nothing, so what is measured is the listener's.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &after);
    // The nanosecond part may be negative and still adds up: from 1.9 s to 2.1 s gives 1 - 0.8 =
    // 0.2.
    const double busy = double(after.tv_sec - before.tv_sec) +
                        double(after.tv_nsec - before.tv_nsec) / 1e9;
    // A spinning listener burns most of the 1.5 s; a waiting one next to nothing.
    if (busy > 0.25) ::_exit(12);

    // With descriptors free again, the waiting connection can be accepted without a new connect.
    for (int fd : fillers) ::close(fd);
    if (::send(client, kMessage.data(), kMessage.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(kMessage.size())) {
      ::_exit(13);
    }
    ::close(client);
    ::_exit(received.wait_for(1) ? 0 : 14);
  }
  int status = 0;
  // A child killed by a signal has no exit code, so WIFEXITED is checked before the code is read.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "12: the listener spun; 14: it never took the hand-over";
}

TEST_F(SingleInstance, StaleSocketIsReplaced) {
  {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof(addr.sun_path), "%s", path_.c_str());
    // Bind creates the socket file, and closing the descriptor does not remove it. That is what a
    // crashed instance leaves behind.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    ::close(fd);  // the file stays, nobody listens: connecting is refused
  }
  auto first = start();
  EXPECT_EQ(first.outcome, core::GuardOutcome::kListening) << first.detail;
  EXPECT_EQ(SingleInstanceGuard::start(path_, kMessage, nullptr).outcome,
            core::GuardOutcome::kHandedOver);
  EXPECT_TRUE(received_.wait_for(1));
}

// Launches started at the same moment: exactly one listens, every other one hands over to
// it, and only the socket is left in the folder.
TEST_F(SingleInstance, LaunchesTogetherLeaveOneInstance) {
  constexpr int kLaunches = 20;
  std::mutex mutex;
  std::condition_variable go;
  bool ready = false;
  // Sized beforehand, so each thread writes only its own element and needs no lock. It also keeps
  // the winning guard alive until the end of the test, so late launches still find a listener.
  std::vector<SingleInstanceGuard::Started> results(kLaunches);
  std::vector<std::thread> launches;
  for (int i = 0; i < kLaunches; ++i) {
    launches.emplace_back([&, i] {
      {
        std::unique_lock lock(mutex);
        // Holds the threads back until all are created; otherwise the first could be listening
        // before the last exists.
        go.wait(lock, [&] { return ready; });
      }
      results[i] = SingleInstanceGuard::start(path_, kMessage, received_.callback());
    });
  }
  {
    std::lock_guard lock(mutex);
    // Set under the mutex, so a thread between its check and its sleep cannot miss the
    // notification.
    ready = true;
  }
  go.notify_all();
  // The results may be read only after the joins, which make the threads' writes visible here.
  for (auto& launch : launches) launch.join();

  int listening = 0, handed_over = 0;
  for (const auto& r : results) {
    if (r.outcome == core::GuardOutcome::kListening) ++listening;
    if (r.outcome == core::GuardOutcome::kHandedOver) ++handed_over;
    EXPECT_NE(r.outcome, core::GuardOutcome::kUnavailable) << r.detail;
  }
  EXPECT_EQ(listening, 1);
  EXPECT_EQ(handed_over, kLaunches - 1);
  EXPECT_TRUE(received_.wait_for(kLaunches - 1));
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir_)) {
    names.push_back(entry.path().filename().string());
  }
  // The exact list also rules out lock files or temporary names left over from the race.
  EXPECT_EQ(names, std::vector<std::string>{single_instance_file_name("com.brenvale.desktop")});
}

// Something that is not a socket where the socket goes: this launch runs without the guard
// and leaves it as it is.
TEST_F(SingleInstance, OtherFileAtThePathIsLeftAlone) {
  for (const bool folder : {false, true}) {
    SCOPED_TRACE(folder ? "a folder" : "a regular file");
    if (folder) {
      fs::create_directory(path_);
      // A file inside shows that the folder kept its contents and was not removed and made anew.
      std::FILE* kept = std::fopen((path_ + "/kept").c_str(), "w");
      ASSERT_NE(kept, nullptr);
      std::fclose(kept);
    } else {
      std::FILE* file = std::fopen(path_.c_str(), "w");
      ASSERT_NE(file, nullptr);
      std::fputs("not a socket\n", file);
      std::fclose(file);
    }
    auto started = start();
    EXPECT_EQ(started.outcome, core::GuardOutcome::kUnavailable);
    EXPECT_EQ(started.guard, nullptr);
    EXPECT_EQ(started.detail, path_ + " is not a socket; it is left as it is");
    EXPECT_EQ(fs::is_directory(path_), folder);
    EXPECT_EQ(fs::exists(path_ + "/kept"), folder);
    if (!folder) {
      // The text written above is 12 characters and a newline, 13 bytes, so the file was neither
      // truncated nor added to.
      EXPECT_EQ(fs::file_size(path_), 13u);
    }
    // Nothing else was left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
    // Clears the path for the second round, which makes a folder of the same name.
    fs::remove_all(path_);
  }
}

TEST_F(SingleInstance, ExitRemovesTheSocket) {
  auto first = start();
  ASSERT_EQ(first.outcome, core::GuardOutcome::kListening);
  first.guard.reset();
  // Checked without waiting: the socket file must be gone by the time the guard's destructor
  // returns.
  EXPECT_FALSE(fs::exists(path_));
  // The next launch is the running instance again.
  EXPECT_EQ(start().outcome, core::GuardOutcome::kListening);
}

// A socket that anyone could reach is not one to listen on.
TEST_F(SingleInstance, ASocketThatCannotBeMadePrivateIsNotUsed) {
  // The injected failure is used up by the first start; the second start below must succeed in the
  // same directory.
  testing_support::fail_next_chmod_under(dir_, EPERM);
  auto started = start();
  EXPECT_EQ(started.outcome, core::GuardOutcome::kUnavailable);
  EXPECT_EQ(started.detail, "chmod: "s + std::strerror(EPERM));
  EXPECT_EQ(started.guard, nullptr);
  EXPECT_TRUE(fs::is_empty(dir_)) << "a socket was left behind";
  // The next launch gets its socket.
  EXPECT_EQ(start().outcome, core::GuardOutcome::kListening);
}

TEST_F(SingleInstance, PathTooLongLeavesTheProcessWithoutTheGuard) {
  // The path is 205 characters long, while sun_path on Linux holds 108 bytes including the
  // terminator.
  auto started = SingleInstanceGuard::start("/tmp/" + std::string(200, 'x'), kMessage, nullptr);
  EXPECT_EQ(started.outcome, core::GuardOutcome::kUnavailable);
}

struct BadPeerCase {
  const char* name;
  // Returns a connection to close once the test is done, or -1.
  std::function<int(const std::string& path)> misbehave;
};

// SingleInstance is already a testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class SingleInstanceBadPeer : public SingleInstance,
                              public testing::WithParamInterface<BadPeerCase> {};

// Whatever a bad peer does, it brings no window up and the next launch is still served.
TEST_P(SingleInstanceBadPeer, IsDroppedAndTheGuardKeepsServing) {
  GuardLimits limits;
  // Small limits keep the cases short: too_large passes 4096 bytes with its 8196, and a silent
  // peer costs 300 ms rather than the default.
  limits.max_message_bytes = 4096;
  limits.read_timeout_ms = 300;
  auto first = start(kMessage, limits);
  ASSERT_EQ(first.outcome, core::GuardOutcome::kListening);
  // The bad peer connects before the good launch, so the guard has to get past it to serve the
  // next one.
  const int open_connection = GetParam().misbehave(path_);
  EXPECT_EQ(SingleInstanceGuard::start(path_, kMessage, nullptr).outcome,
            core::GuardOutcome::kHandedOver);
  ASSERT_TRUE(received_.wait_for(1));
  auto seen = received_.seen();
  // The good launch's message came after the bad peer's, so a count of one means the latter never
  // reached the callback.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].working_directory, "/home/ana");
  if (open_connection >= 0) ::close(open_connection);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SingleInstanceBadPeer,
    testing::Values(
        BadPeerCase{"garbage",
                    [](const std::string& p) { return send_raw(p, "\x01\x02\xFF garbage"), -1; }},
        BadPeerCase{"empty", [](const std::string& p) { return send_raw(p, ""), -1; }},
        BadPeerCase{"too_large",
                    [](const std::string& p) {
                      // The start is well formed, which leaves the size as the reason to drop it.
                      // The comma runs send_raw, which returns nothing, and then yields -1 for no
                      // open connection.
                      return send_raw(p, "/x\0\0"s + std::string(8192, 'a')), -1;
                    }},
        // Says nothing and stays connected until the end of the test.
        BadPeerCase{"silent", [](const std::string& p) { return connect_to(p); }}),
    [](const auto& info) { return std::string(info.param.name); });

// Runs `body` in a child process as the user "nobody"; returns its exit status.
int as_other_user(const std::function<int()>& body) {
  pid_t pid = ::fork();
  if (pid == 0) {
    // The group goes first: once the user has changed, the process no longer has the right to
    // change its group.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(99);
    ::_exit(body());
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // 98 stands for a child that did not exit by itself, apart from 99 for a failed change of user
  // and the body's own codes.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 98;
}

TEST_F(SingleInstance, PeerOfAnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  auto first = start();
  ASSERT_EQ(first.outcome, core::GuardOutcome::kListening);
  ::chmod(dir_.c_str(), 0755);
  ::chmod(path_.c_str(), 0777);  // let the other user reach the socket at all
  const std::string path = path_;
  EXPECT_EQ(as_other_user([&] {
              int fd = connect_to(path);
              // Only a failed connect counts as an error, since the guard may close before the
              // send is done. Status 0 therefore means that the other user did reach the socket.
              if (fd < 0) return 1;
              ::send(fd, kMessage.data(), kMessage.size(), MSG_NOSIGNAL);
              ::close(fd);
              return 0;
            }),
            0);
  // Our own second launch is served; the other user's message never was.
  EXPECT_EQ(SingleInstanceGuard::start(path_, "/mine\0\0prog"s, nullptr).outcome,
            core::GuardOutcome::kHandedOver);
  ASSERT_TRUE(received_.wait_for(1));
  auto seen = received_.seen();
  ASSERT_EQ(seen.size(), 1u);
  // The two launches name different directories, so this shows whose message arrived.
  EXPECT_EQ(seen[0].working_directory, "/mine");
}

TEST_F(SingleInstance, InstanceOfAnotherUserGetsNoMessage) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  ::chmod(dir_.c_str(), 0777);
  // The child writes one byte once it listens, so the launch below cannot run before the foreign
  // socket exists.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const std::string path = path_;
  pid_t pid = ::fork();
  if (pid == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(99);
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof(addr.sun_path), "%s", path.c_str());
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) ::_exit(97);
    ::chmod(path.c_str(), 0777);
    ::listen(fd, 1);
    char one = 1;
    (void)::write(ready[1], &one, 1);
    // The launch is expected to connect and then leave without sending; the accept waits for that
    // connection.
    int client = ::accept(fd, nullptr, nullptr);
    char buffer[256];
    ssize_t n = ::read(client, buffer, sizeof(buffer));  // 0: closed without a message
    ::_exit(n == 0 ? 0 : 1);
  }
  char one;
  ASSERT_EQ(::read(ready[0], &one, 1), 1);
  auto started = start();
  // The launch neither hands over nor takes the path; it goes on without a guard.
  EXPECT_EQ(started.outcome, core::GuardOutcome::kUnavailable);
  EXPECT_EQ(started.guard, nullptr);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  ::close(ready[0]);
  ::close(ready[1]);
}

}  // namespace
}  // namespace brenvale::platform::posix
