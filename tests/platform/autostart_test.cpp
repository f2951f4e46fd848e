/*
 * Exercises launch at login on real files: the fixture makes a temporary folder for each test,
 * points an Autostart at an entry inside it, and the tests compare both the returned results and
 * what is left on disk. Two parameterised fixtures build on it, one for operations that must fail
 * and one that launches the written entry through GLib. The read-only case runs its operations in
 * a forked child when the tests run as root, because permission bits do not stop root.
 */
#include "platform/posix/start/autostart.h"

#include <gio/gdesktopappinfo.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bus_test_support.h"
#include "platform/posix/start/autostart_entry.h"

namespace brenvale::platform::posix {
namespace {

namespace fs = std::filesystem;
using testing_support::adopt;
using testing_support::ErrorSlot;

// A file that cannot be opened reads as an empty string, which lets the launch test poll for a
// report that does not exist yet.
std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Replaces earlier content. The temporary stream closes at the end of the statement, so the text
// is written out before the caller goes on.
void write_text(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

class AutostartFiles : public testing::Test {
 protected:
  void SetUp() override {
    // A writable array, because mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/brenvale-autostart-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    ::chmod(root_.c_str(), 0755);  // reachable by the unprivileged helper below
  }
  void TearDown() override {
    std::error_code ignored;
    // The read-only test leaves this folder at 0555, and an ordinary user could not delete the
    // entry from it. The error is ignored because some tests never create the folder.
    fs::permissions(folder(), fs::perms::owner_all, ignored);
    fs::remove_all(root_, ignored);
  }
  // Not created: the facility creates the missing folders itself.
  fs::path config_home() const { return root_ / "home" / ".config"; }
  fs::path folder() const { return config_home() / "autostart"; }
  fs::path entry() const { return folder() / "Brenvale.desktop"; }
  // Each call builds a new object for the same entry path, so repeated calls in a test meet only
  // through the file.
  Autostart facility(const std::string& executable = "/opt/brenvale/brenvale-desktop") const {
    return Autostart(entry(), executable, "Brenvale");
  }
  // Throws when the folder does not exist, so call it after an enable that succeeded.
  std::vector<std::string> folder_listing() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder())) names.push_back(e.path().filename());
    return names;
  }

  fs::path root_;
};

TEST_F(AutostartFiles, EnableWritesTheEntryAndDisableRemovesIt) {
  const Autostart autostart = facility();
  ASSERT_TRUE(autostart.is_enabled().ok());
  EXPECT_FALSE(autostart.is_enabled().value());

  ASSERT_TRUE(autostart.enable().ok()) << autostart.enable().error().message;
  // The fallback is the opposite of the expected answer, here and in the other tests, so an error
  // result fails the check as well.
  EXPECT_TRUE(autostart.is_enabled().value_or(false));
  EXPECT_EQ(read_text(entry()), autostart_entry_text("Brenvale", "/opt/brenvale/brenvale-desktop"));
  // Comparing the whole listing also shows that no temporary file stays beside the entry.
  EXPECT_EQ(folder_listing(), std::vector<std::string>{"Brenvale.desktop"});

  ASSERT_TRUE(autostart.disable().ok());
  EXPECT_FALSE(fs::exists(entry()));
  EXPECT_FALSE(autostart.is_enabled().value_or(true));
  EXPECT_TRUE(autostart.disable().ok()) << "an absent entry is fine";
}

TEST_F(AutostartFiles, AnEntryOfAnotherExecutableOrSwitchedOffIsOff) {
  fs::create_directories(folder());
  // A complete entry, but for a path other than the one facility() is given, so the file's
  // presence alone must not count as on.
  write_text(entry(), autostart_entry_text("Brenvale", "/old/place/brenvale-desktop"));
  EXPECT_FALSE(facility().is_enabled().value_or(true));
  // The executable matches this time, so only the added Hidden line can make the answer off.
  write_text(entry(), autostart_entry_text("Brenvale", "/opt/brenvale/brenvale-desktop") + "Hidden=true\n");
  EXPECT_FALSE(facility().is_enabled().value_or(true));

  // Enabling must replace the switched-off entry, not leave it because a file is already there.
  ASSERT_TRUE(facility().enable().ok());
  EXPECT_TRUE(facility().is_enabled().value_or(false));
}

TEST_F(AutostartFiles, AnEntryTooLargeToBeOursIsAnErrorNotReadWhole) {
  fs::create_directories(folder());
  // Begins with a matching entry, so size is the only reason to fail: the added line alone has
  // 1,048,576 bytes against a limit of 65,536.
  write_text(entry(), autostart_entry_text("Brenvale", "/opt/brenvale/brenvale-desktop") + "# " +
                          std::string(1024 * 1024, 'x') + "\n");
  const auto enabled = facility().is_enabled();
  ASSERT_FALSE(enabled.ok());
  EXPECT_EQ(enabled.error().message, "cannot read " + entry().string() + ": larger than 64 KiB");
}

TEST_F(AutostartFiles, ForThisProgramUsesTheConfigHomeAndTheRealExecutable) {
  const char* saved = std::getenv("XDG_CONFIG_HOME");
  // Copied before setenv, which may invalidate the pointer getenv returned.
  const std::string saved_value = saved ? saved : "";
  setenv("XDG_CONFIG_HOME", config_home().c_str(), 1);
  const auto autostart = Autostart::for_this_program("Brenvale");
  // Restored before the first assertion, since a failing ASSERT returns at once and would leave
  // the changed variable to later tests.
  if (saved) setenv("XDG_CONFIG_HOME", saved_value.c_str(), 1); else unsetenv("XDG_CONFIG_HOME");

  ASSERT_TRUE(autostart.ok()) << autostart.error().message;
  EXPECT_EQ(autostart.value().entry_path(), entry());
  // The link /proc/self/exe resolves to the running test binary, which is "this program" here.
  EXPECT_EQ(autostart.value().executable(), fs::canonical("/proc/self/exe").string());
}

TEST(AutostartWithoutFolder, EveryOperationSaysItIsNotAvailable) {
  // The empty entry path is what makes all three operations refuse with the same text.
  const Autostart autostart({}, "/opt/brenvale/brenvale-desktop", "Brenvale");
  const std::string text = "launch at login is not available: no configuration folder";
  ASSERT_FALSE(autostart.is_enabled().ok());
  EXPECT_EQ(autostart.is_enabled().error().message, text);
  ASSERT_FALSE(autostart.enable().ok());
  EXPECT_EQ(autostart.enable().error().message, text);
  ASSERT_FALSE(autostart.disable().ok());
  EXPECT_EQ(autostart.disable().error().message, text);
}

struct BrokenCase {
  const char* name;
  // A plain function pointer, so the lambdas in the table must capture nothing.
  Result<void> (*operation)(const Autostart&);
  std::string expected_start;  // the text says what failed on which file
  std::string reason;
};

class EntryIsAFolder : public AutostartFiles, public testing::WithParamInterface<BrokenCase> {};

TEST_P(EntryIsAFolder, SaysWhatFailed) {
  // A folder in the entry's place makes each operation fail for root too, so this test needs no
  // unprivileged helper.
  fs::create_directories(entry());
  const auto result = GetParam().operation(facility());
  ASSERT_FALSE(result.ok());
  // Searching backwards from position 0 can match only at the start, so a result of 0 means the
  // message begins with this prefix.
  EXPECT_EQ(result.error().message.rfind(GetParam().expected_start + entry().string() + ": ", 0), 0u)
      << result.error().message;
  EXPECT_NE(result.error().message.find(GetParam().reason), std::string::npos)
      << result.error().message;
  // The folder is empty, so a removal that accepts folders would have deleted it.
  EXPECT_TRUE(fs::is_directory(entry()));
}

INSTANTIATE_TEST_SUITE_P(
    Operations, EntryIsAFolder,
    testing::Values(
        BrokenCase{"is_enabled",
                   [](const Autostart& a) -> Result<void> {
                     // Drops the boolean so that all three operations share one signature; only
                     // the error matters here.
                     auto r = a.is_enabled();
                     if (!r) return r.error();
                     return {};
                   },
                   "cannot read ", "not a regular file"},
        BrokenCase{"enable", [](const Autostart& a) { return a.enable(); }, "could not write ",
                   "Is a directory"},
        BrokenCase{"disable", [](const Autostart& a) { return a.disable(); }, "could not remove ",
                   "Is a directory"}),
    [](const auto& info) { return std::string(info.param.name); });

// Runs `operation` as an unprivileged user when the tests run as root, who may write
// anywhere; returns the error text it produced ("" for success).
std::string run_unprivileged(const std::function<std::string()>& operation) {
  if (::geteuid() != 0) return operation();
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return "pipe failed";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_fds[0]);
    // The group goes first: once the user id is no longer 0, the process may not change its group
    // ids. Setting the real, effective and saved ids leaves no way back to root.
    if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0) _exit(2);
    const std::string text = operation();
    if (::write(pipe_fds[1], text.data(), text.size()) < 0) _exit(3);
    // Leaves without exit handlers or flushing copied stdio buffers, and keeps the child from
    // running on into the remaining tests.
    _exit(0);
  }
  ::close(pipe_fds[1]);
  // With the parent's write end closed, read returns 0 once the child is gone; otherwise the loop
  // would never end. Reading comes before waitpid so that a child with a long text cannot block on
  // a full pipe.
  std::string text;
  char buffer[512];
  ssize_t n;
  while ((n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0) text.append(buffer, std::size_t(n));
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  // The callers expect specific messages, so this text fails their checks instead of passing for a
  // refusal.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "helper failed";
  return text;
}

TEST_F(AutostartFiles, ReadOnlyFolderRefusesAndChangesNothing) {
  fs::create_directories(folder());
  const Autostart autostart = facility();
  // Enabled while the folder is still writable, so that there is an entry for the refused calls to
  // leave alone.
  ASSERT_TRUE(autostart.enable().ok());
  const std::string before = read_text(entry());
  ::chmod(config_home().parent_path().c_str(), 0755);
  ::chmod(config_home().c_str(), 0755);
  ::chmod(folder().c_str(), 0555);

  // The parent folders stay open to other users and the autostart folder is 0555, so the helper
  // can reach the entry but cannot create or remove a name there.
  const std::string enable_error = run_unprivileged([&] {
    const auto r = autostart.enable();
    return r.ok() ? std::string() : r.error().message;
  });
  const std::string disable_error = run_unprivileged([&] {
    const auto r = autostart.disable();
    return r.ok() ? std::string() : r.error().message;
  });

  EXPECT_EQ(enable_error.rfind("could not write " + entry().string() + ": ", 0), 0u) << enable_error;
  EXPECT_NE(enable_error.find("Permission denied"), std::string::npos) << enable_error;
  EXPECT_EQ(disable_error, "could not remove " + entry().string() + ": Permission denied");
  EXPECT_EQ(read_text(entry()), before);
  // A refused write must not leave a partial or temporary file behind.
  EXPECT_EQ(folder_listing(), std::vector<std::string>{"Brenvale.desktop"});
}

// Where no entry GLib accepts can be written, enabling says why and writes nothing.
TEST_F(AutostartFiles, APathNoEntryCanStartIsRefused) {
  // The "%" calls for starting through `env`, but `env` takes an argument holding "=" as a
  // variable setting, so neither form can start this path.
  const auto autostart = facility("/opt/a=100%/brenvale-desktop");
  const auto enabled = autostart.enable();
  ASSERT_FALSE(enabled.ok());
  EXPECT_EQ(enabled.error().message,
            "launch at login cannot start a program whose path holds both \"%\" and \"=\": "
            "/opt/a=100%/brenvale-desktop");
  EXPECT_FALSE(fs::exists(entry()));
}

// A desktop's session starter reads the entry with its own parser; GLib's is one of them.
// Launching the entry must run the very executable, whatever its path holds, with --minimized.
// A path with `%` goes through `env` (GLib would look for the program before undoing `%%`).
struct LaunchCase {
  // Becomes the end of the test's name, so it must be unique and hold only letters, digits and
  // underscores.
  const char* name;
  // May hold a slash: "My Programs/Brenvale Desktop" makes two nested folders.
  std::string folder_name;
};

class LaunchedByGlib : public AutostartFiles, public testing::WithParamInterface<LaunchCase> {};

TEST_P(LaunchedByGlib, StartsThisExecutableMinimized) {
  const fs::path program_folder = root_ / GetParam().folder_name;
  fs::create_directories(program_folder);
  const fs::path program = program_folder / "brenvale-desktop";
  const fs::path report = root_ / "argv.txt";
  write_text(program, "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > \"$BRENVALE_ARGV_REPORT\"\n");
  ::chmod(program.c_str(), 0755);

  ASSERT_TRUE(facility(program.string()).enable().ok());
  EXPECT_TRUE(facility(program.string()).is_enabled().value_or(false));

  const auto info = adopt(g_desktop_app_info_new_from_filename(entry().c_str()));
  ASSERT_TRUE(info) << read_text(entry());
  const auto context = adopt(g_app_launch_context_new());
  // Set on the launch context, so the started program sees the variable while the test's own
  // environment stays unchanged.
  g_app_launch_context_setenv(context.get(), "BRENVALE_ARGV_REPORT", report.c_str());
  ErrorSlot error;
  ASSERT_TRUE(g_app_info_launch(G_APP_INFO(info.get()), nullptr, context.get(), error.out()))
      << error.message();

  // The launch returns without waiting for the program, so the report is polled every 20 ms for up
  // to 20 seconds. "--minimized" is its last line, so finding it means the path before it is there
  // too. On a timeout the comparison below fails and shows what was written.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (read_text(report).find("--minimized\n") == std::string::npos &&
         std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Exact equality also rules out extra arguments and a path split at its spaces.
  EXPECT_EQ(read_text(report), program.string() + "\n--minimized\n");
}

// The names hold characters that a shell, the entry's quoting or its field codes treat specially,
// and all must arrive unchanged: "$(id)" must not run and "%f" must not expand. No row pairs "%"
// with "=", since enabling refuses such a path.
INSTANTIATE_TEST_SUITE_P(
    Folders, LaunchedByGlib,
    testing::Values(LaunchCase{"spaces", "My Programs/Brenvale Desktop"},
                    LaunchCase{"quotes", "it's \"here\""},
                    LaunchCase{"dollar_and_backtick", "$HOME `id` $(id)"},
                    LaunchCase{"backslashes", "back\\slash \\\\ end\\"},
                    LaunchCase{"everything", "a b\"c'd$e`g\\h;i|j&k*l?m#n(o)p<q>r~s"},
                    LaunchCase{"percent", "100% sure"},
                    LaunchCase{"field_code_lookalikes", "%f %u %% %"},
                    LaunchCase{"percent_and_quotes", "50%\" off 'now' $x"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace brenvale::platform::posix
