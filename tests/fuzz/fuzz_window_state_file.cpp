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

  // Restoring each window from what was read applies exactly the saved values.
  core::WindowStateStore store(states);
  for (const auto& [label, state] : states) {
    core::testing::FakeWindow window;
    check(store.restore(label, window).ok(), "a restore onto a willing window succeeds");
    if (core::is_empty(state)) continue;
    check(window.size == core::WindowSize{state.width, state.height}, "the size is restored");
    check(window.decorated == state.decorated, "decorations are restored");
    check(window.fullscreen == state.fullscreen, "fullscreen is restored");
    check(window.maximized == state.maximized, "maximized is restored");
    check(store.entry(label) == state, "restoring a saved window changes its entry");
  }
  return 0;
}
