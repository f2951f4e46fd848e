// A sign-in round trip in the main window: the panel sends the window to an identity
// provider (an origin of the configuration's signInOrigins), which sends it back to the panel
// when the user has signed in. The window shows a sign-in page only on such a trip, started
// by the panel's page (or, after the user's gesture, by a sign-in page the panel opened, such
// as its popup navigating its opener), and comes back to the panel when the trip has lasted
// kLimit. A sign-in page cannot take the window on its own.
#pragma once

#include <chrono>
#include <optional>

#include "core/page/frames.h"
#include "core/page/places.h"

namespace brenvale::core {

struct PolicyQuestion;

class SignInTrip {
 public:
  using Clock = std::chrono::steady_clock;
  // Longer than an identity provider's own sign-in takes with a second factor (their
  // authorisation requests lapse after five to ten minutes), short enough that a window
  // left on a sign-in page comes back to the panel within the hour.
  static constexpr std::chrono::minutes kLimit{10};

  // The main frame's response of a sign-in origin: whether the window may show it.
  bool admits(const PolicyQuestion& response, const PagePlaces& places, Askers askers,
              Clock::time_point now) const;
  // The main frame committed a document of this kind.
  void committed(PageKind kind, Clock::time_point now);
  // Whether the window shows sign-in pages, and since when.
  std::optional<Clock::time_point> started() const { return started_; }
  // A trip past its limit: the window goes back to the panel.
  bool overdue(Clock::time_point now) const { return started_ && now - *started_ >= kLimit; }

 private:
  std::optional<Clock::time_point> started_;
};

}  // namespace brenvale::core
