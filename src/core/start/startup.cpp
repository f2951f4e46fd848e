/*
 * Carries a launch from its arguments to the exit status of the event loop. run_startup
 * materialises the configuration on a thread with its own stack size, offers this launch's message
 * to a running instance, and goes on to the facilities, the build and the loop unless another
 * instance is found running. The window and the tray are created in the set-up callback passed to
 * run(). An atomic flag, shared by the guard's callback and that set-up step, carries a second
 * launch's request across the time before the window exists.
 */
#include "core/start/startup.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <utility>

#include "core/start/log.h"

namespace brenvale::core {

bool has_minimized_flag(std::span<const std::string> args) {
  return std::any_of(args.begin(), args.end(),
                     [](const std::string& arg) { return arg == kMinimizedFlag; });
}

std::vector<std::string> process_arguments(int argc, char** argv) {
  std::vector<std::string> args;
  // A null entry becomes an empty string, so the arguments keep their number and positions.
  for (int i = 0; i < argc; ++i) args.emplace_back(argv[i] ? argv[i] : "");
  return args;
}

std::string launch_activation_token(const char* xdg_activation_token,
                                    const char* desktop_startup_id) {
  if (xdg_activation_token && *xdg_activation_token) return xdg_activation_token;
  if (desktop_startup_id && *desktop_startup_id) return desktop_startup_id;
  return {};
}

std::optional<std::uint32_t> startup_id_time(std::string_view startup_id) {
  constexpr std::string_view kMarker = "_TIME";
  // The last marker counts: "a_TIMEb_TIME42" gives 42.
  const auto at = startup_id.rfind(kMarker);
  if (at == std::string_view::npos) return std::nullopt;
  const std::string_view digits = startup_id.substr(at + kMarker.size());
  // Ten digits are enough for UINT32_MAX (4294967295), and the limit keeps the 64-bit sum below
  // from overflowing.
  if (digits.empty() || digits.size() > 10) return std::nullopt;
  std::uint64_t time = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    time = time * 10 + std::uint64_t(c - '0');
  }
  // Ten digits can still be too large (4294967296), so the range is checked as well. Zero gives
  // nullopt, so "_TIME0" carries no time here although is_user_time_token accepts it.
  if (time == 0 || time > UINT32_MAX) return std::nullopt;
  return static_cast<std::uint32_t>(time);
}

std::string user_time_token(std::uint32_t time) { return "_TIME" + std::to_string(time); }

bool is_user_time_token(std::string_view token) {
  constexpr std::string_view kMarker = "_TIME";
  // The marker must stand at the very start: "app_TIME5" is refused, "_TIME5" is accepted.
  if (!token.starts_with(kMarker) || token.size() == kMarker.size()) return false;
  const std::string_view digits = token.substr(kMarker.size());
  return std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

namespace {

// Has the signature pthread_create requires. `raw` points at the caller's own function object, not
// a copy, which stays alive because run_on_thread_with_stack joins before it returns.
void* run_work(void* raw) {
  (*static_cast<const std::function<void()>*>(raw))();
  return nullptr;
}

Result<void> thread_error(int code) { return Error{std::strerror(code)}; }

struct Materialising {
  std::unique_ptr<const config::Materialised> value;
  std::string thread_error;  // the thread could not be created
  std::string failure;       // materialising itself failed
};

Materialising materialise_configuration(const Materialiser& materialise) {
  Materialising out;
  auto work = [&] {
    // An exception that left the thread's entry function would end the process, so each one is
    // turned into a text here.
    try {
      out.value = materialise();
      // A null result needs a text too, since run_startup prints `failure` whenever `value` is
      // null.
      if (!out.value) out.failure = "it produced nothing";
    } catch (const std::exception& e) {
      out.failure = e.what();
    } catch (...) {
      out.failure = "unknown error";
    }
  };
  // The call returns only after the join, so the work can write to `out` by reference and `out`
  // can be read afterwards without a lock.
  if (auto started = run_on_thread_with_stack(kConfigThreadStack, work); !started) {
    out.thread_error = started.error().message;
  }
  return out;
}

}  // namespace

Result<void> run_on_thread_with_stack(std::size_t stack_bytes, const std::function<void()>& work) {
  pthread_attr_t attr;
  if (int rc = pthread_attr_init(&attr); rc != 0) return thread_error(rc);
  int rc = pthread_attr_setstacksize(&attr, stack_bytes);
  pthread_t thread{};
  if (rc == 0) {
    rc = pthread_create(&thread, &attr, run_work,
                        const_cast<void*>(static_cast<const void*>(&work)));
  }
  // Reached on success and on failure alike, so the attributes are released on every path after
  // their initialisation; a thread already created does not need them any more.
  pthread_attr_destroy(&attr);
  if (rc != 0) return thread_error(rc);
  pthread_join(thread, nullptr);
  return {};
}

int run_startup(const StartupInput& input, StartupPlatform& platform,
                const Materialiser& materialise, std::ostream& err,
                std::unique_ptr<const config::Materialised>& keep) {
  // Start-up, top to bottom:
  //   1. the configuration, on a thread of its own (its generated code is deep);
  //   2. the single-instance guard: a second launch hands over and ends here;
  //   3. the facilities: launch at login, the window state, notifications and badge;
  //   4. the display and the engine;
  //   5. the event loop, whose first turn creates the main window and the tray and shows
  //      the window unless started --minimized.
  Materialising materialised = materialise_configuration(materialise);
  if (!materialised.thread_error.empty()) {
    err << "unable to create thread with 8MiB stack: " << materialised.thread_error << '\n';
    return kExitStartupFailed;
  }
  if (!materialised.value) {
    err << "Brenvale: the generated configuration failed during its creation: "
        << materialised.failure << '\n';
    return kExitConfigFailed;
  }
  // The set-up step and the platform refer to the configuration from here on, so the caller's
  // pointer takes ownership. The move leaves the object where it is, and `m` stays valid as long
  // as `keep` holds it.
  keep = std::move(materialised.value);
  const config::Materialised& m = *keep;

  // The guard, then the facilities, then the display.
  const std::string message =
      encode_handover(input.working_directory, input.args, input.activation_token);
  // A second launch may hand over while this one is still starting, before its window exists
  // to be shown; the set-up step then shows it, whatever this launch's own arguments.
  auto handed_over = std::make_shared<std::atomic<bool>>(false);
  const GuardOutcome guard = platform.start_single_instance_guard(
      m.config.identifier, message, [&platform, handed_over](const HandOver& second) {
        // Stored before the window is presented, so a set-up step that has yet to run finds the
        // request even when there is no window to present.
        handed_over->store(true);
        platform.present_main_window(second.activation_token);
      });
  // kListening and kUnavailable match neither of these two checks, and start-up goes on for both.
  if (guard == GuardOutcome::kHandedOver) return kExitOk;
  if (guard == GuardOutcome::kHandOverFailed) {
    err << m.config.product_name
        << " is already running, but it did not take this launch's hand-over\n";
    return kExitStartupFailed;
  }
  platform.prepare_autostart(m.config);
  platform.load_window_state(m.config);
  platform.prepare_notifications(m.config);
  if (auto built = platform.build(m); !built) {
    err << "error while building " << m.config.product_name << ": " << built.error().message
        << '\n';
    return kExitStartupFailed;
  }

  // The loop, and the set-up step once it runs.
  const bool minimized = has_minimized_flag(input.args);
  auto setup = [&platform, &m, &err, minimized, handed_over] {
    const config::WindowEntry* entry = m.config.window(kMainWindowLabel);
    if (!entry) {
      err << "main window missing from " << kConfigFileName << '\n';
      // quit() sets the status that run() returns but does not leave this lambda; without the
      // return the next step would use a missing entry.
      platform.quit(kExitStartupFailed);
      return;
    }
    if (auto window = platform.create_main_window(*entry); !window) {
      err << "Failed to setup app: " << window.error().message << '\n';
      platform.quit(kExitStartupFailed);
      return;
    }
    if (auto tray = platform.create_tray(); !tray) {
      err << "Failed to setup app: " << tray.error().message << '\n';
      platform.quit(kExitStartupFailed);
      return;
    }
    // A failure here is only logged and the set-up goes on, unlike a failure of the window or the
    // tray above.
    if (auto sender = platform.register_notification_sender(m.config.identifier); !sender) {
      log::expected("notification sender not registered: " + sender.error().message);
    }
    // With --minimized alone the window stays hidden; with --minimized and a hand-over that came
    // before this point it is shown.
    if (!minimized || handed_over->load()) {
      platform.show_main_window();
    } else {
      platform.keep_main_window_hidden();
    }
  };
  return platform.run(setup);
}

}  // namespace brenvale::core
