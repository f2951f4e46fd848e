#include "core/page/sign_in_trip.h"

#include "core/page/policy.h"

namespace brenvale::core {

bool SignInTrip::admits(const PolicyQuestion& response, const PagePlaces& places, Askers askers,
                        Clock::time_point now) const {
  // On a trip the identity providers send the window on among themselves.
  if (started_) return !overdue(now);
  // A sign-in origin asking for a page of its own: a sign-in page elsewhere (the panel's
  // popup, a frame) taking the window. Only after the user's gesture.
  if (response.fetch_site == FetchSite::same_origin) return response.user_gesture;
  // Anyone else: the panel's page, which its Referer names when it sends one. Without one,
  // the engine does not say who asked: only a page without strangers may start the trip.
  if (response.referer) return places.trusted(*response.referer);
  return askers == Askers::own;
}

void SignInTrip::committed(PageKind kind, Clock::time_point now) {
  switch (kind) {
    case PageKind::sign_in:
      if (!started_) started_ = now;
      break;
    case PageKind::built_in:
    case PageKind::panel:
      started_.reset();
      break;
    case PageKind::foreign:  // an error page: the trip goes on until it ends or lapses
      break;
  }
}

}  // namespace brenvale::core
