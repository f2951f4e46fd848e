// Who could have asked, from the documents the watch reports in the page's frames.
#include <gtest/gtest.h>

#include "core/page/frames.h"

namespace brenvale::core {
namespace {

// Panel and sign-in page share a host and differ by port, so a test can tell whether the port is
// compared.
PagePlaces places() {
  static const config::AllowList list = [] {
    config::AllowList l;
    l.commands["desktop_info"] = {{true, "", "main"}, {false, "http://127.0.0.1:5173/*", "main"}};
    return l;
  }();
  static const std::vector<std::string> sign_in = {"http://127.0.0.1:5174"};
  return PagePlaces("http://127.0.0.1:5173", list, sign_in);
}

// Without new_page() there is no main document to judge by, and the answer must not be "own".
TEST(PageFrames, NothingIsKnownBeforeTheFirstPage) {
  EXPECT_EQ(PageFrames().askers(), Askers::unknown);
}

TEST(PageFrames, StrangersComeAndGoWithTheirDocuments) {
  const PagePlaces p = places();
  PageFrames frames;
  // True says that the main document is one of the program's own; the frames are added by
  // arrived() under their ids.
  frames.new_page(true);
  frames.arrived("top", "http://127.0.0.1:5173", p);
  frames.arrived("own-frame", "http://127.0.0.1:5173", p);
  frames.arrived("built-in", "brenvale://localhost", p);
  EXPECT_EQ(frames.askers(), Askers::own);

  frames.arrived("preview", "https://video.example", p);
  frames.arrived("nested", "https://ads.example", p);
  EXPECT_EQ(frames.askers(), Askers::strangers);
  // One of two strangers leaves and the other still counts, so a single yes-or-no flag would not
  // be enough.
  frames.gone("preview");
  EXPECT_EQ(frames.askers(), Askers::strangers);
  frames.gone("nested");
  // An id that was not reported before is ignored and does not upset the count.
  frames.gone("never-seen");
  EXPECT_EQ(frames.askers(), Askers::own);

  // A document back from the back-forward cache arrives again under its id.
  frames.arrived("preview", "https://video.example", p);
  // The same id twice is still one document, so the single gone() below has to clear it.
  frames.arrived("preview", "https://video.example", p);
  frames.gone("preview");
  EXPECT_EQ(frames.askers(), Askers::own);
}

TEST(PageFrames, OpaqueAndSignInDocumentsAreStrangers) {
  const PagePlaces p = places();
  // "null" is what an opaque document reports. An empty or unreadable origin is treated the same
  // way, as it cannot be shown to belong to the program.
  for (const char* origin : {"null", "http://127.0.0.1:5174", "", "not an origin"}) {
    SCOPED_TRACE(origin);
    PageFrames frames;
    frames.new_page(true);
    frames.arrived("frame", origin, p);
    EXPECT_EQ(frames.askers(), Askers::strangers);
  }
}

TEST(PageFrames, AMainDocumentOfAnotherOriginIsAStranger) {
  PageFrames frames;
  // No frame has arrived; the main document alone is enough.
  frames.new_page(false);
  EXPECT_EQ(frames.askers(), Askers::strangers);
}

TEST(PageFrames, UnseenDocumentsLeaveItUnknownUntilTheNextPage) {
  const PagePlaces p = places();
  PageFrames frames;
  frames.new_page(true);
  // Once documents may have been missed, no later count can be relied on, so the state holds until
  // new_page() starts over.
  frames.unwatched();
  EXPECT_EQ(frames.askers(), Askers::unknown);
  frames.new_page(true);
  EXPECT_EQ(frames.askers(), Askers::own);

  // The loop runs to kMaxFrames inclusive, which makes one arrival more than can be kept. All of
  // them are the program's own, yet the answer turns to unknown because the list is no longer
  // complete.
  for (std::size_t i = 0; i <= PageFrames::kMaxFrames; ++i) {
    frames.arrived("f" + std::to_string(i), "http://127.0.0.1:5173", p);
  }
  EXPECT_EQ(frames.askers(), Askers::unknown);
  frames.new_page(true);
  EXPECT_EQ(frames.askers(), Askers::own);
}

}  // namespace
}  // namespace brenvale::core
