// The window-state file as the store finds it at start-up: anything may be in it (an older
// or newer program's file, a half-written one, a hand-edited one).
//
// Input: the file's text.
#include <cstdint>
#include <string>

#include "core/window/state.h"
#include "core/window/state_file.h"
#include "fuzz_input.h"
#include "unit/fake_window.h"

namespace {

using namespace brenvale;
using brenvale::fuzz::check;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto parsed = core::parse_window_states(fuzz::as_text(data, size));
  if (!parsed) return 0;
  const core::WindowStateMap& states = parsed.value();

  // What the store would write back reads as the same states.
  const std::string written = core::format_window_states(states);
  auto reread = core::parse_window_states(written);
  check(reread.ok(), "a written file reads back");
  check(reread.value() == states, "a written file reads back unchanged");

  // Restoring each window applies exactly the saved values, on either kind of session. An
  // earlier version's entry is turned into logical pixels by its first restore (one that comes
  // to nothing there counts as no entry), and a restore changes nothing else.
  struct Session {
    bool tells_position;
    int scale;
  };
  for (const Session session : {Session{true, 1}, Session{false, 2}}) {
    core::WindowStateStore store(states);
    for (const auto& [label, state] : states) {
      core::testing::FakeWindow window;
      window.x11 = session.tells_position;
      window.scale_factor = session.scale;
      check(store.restore(label, window).ok(), "a restore onto a willing window succeeds");
      const core::WindowState expected =
          core::in_logical_pixels(state, session.scale, session.tells_position);
      if (core::is_empty(expected)) {
        check(window.calls.empty(), "nothing is applied from an entry that is no entry");
        continue;
      }
      check(window.size == core::WindowSize{expected.width, expected.height},
            "the size is restored");
      check(window.decorated == state.decorated, "decorations are restored");
      check(window.fullscreen == state.fullscreen, "fullscreen is restored");
      check(window.maximized == state.maximized, "maximized is restored");
      check(store.entry(label) == expected, "a restore keeps the entry, in logical pixels");

      core::testing::FakeWindow again;
      again.x11 = session.tells_position;
      again.scale_factor = session.scale;
      check(store.restore(label, again).ok(), "a second restore succeeds");
      check(store.entry(label) == expected, "a second restore keeps the entry as it is");
    }
  }
  return 0;
}
