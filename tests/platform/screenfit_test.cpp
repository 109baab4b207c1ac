/*
 * Runs FitOnScreen over a table of window rectangles and screen areas and compares the results
 * with the expected rectangles. A window that fits stays where it is, one that sticks out is
 * moved, and one larger than the area is also shrunk to it.
 */
#include "platform/qt/screenfit.h"

#include <gtest/gtest.h>

namespace brisalo {
namespace {

struct FitCase {
  const char* what;
  QRect area;   // the screen's available area
  QRect outer;  // the window as placed, frame included
  QRect fitted;
};

TEST(ScreenFitTest, WindowsFitTheScreenAndKeepTheirPlaceWhereTheyDo) {
  // Kadrimo's place with a 30-pixel title bar and 4-pixel borders: 664 x 500 outer.
  const QRect kadrimo(352, 171, 664, 500);
  const QRect fenlowa(418, 243, 664, 500);
  // On 800 x 600 the right edge 352 + 664 = 1016 is too far, so x becomes 800 - 664 = 136, and y
  // becomes 600 - 500 = 100. With 640 x 512 the width shrinks to 640 at x = 0, while the height of
  // 500 still fits at y = 12.
  const FitCase cases[] = {
      {"fits a large screen", QRect(0, 0, 1920, 1080), kadrimo, kadrimo},
      {"fits exactly to the edge", QRect(0, 0, 1016, 671), kadrimo, kadrimo},
      {"800 x 600: moved left and up, not shrunk", QRect(0, 0, 800, 600), kadrimo,
       QRect(136, 100, 664, 500)},
      {"800 x 600 under a 24-pixel panel", QRect(0, 24, 800, 576), fenlowa,
       QRect(136, 100, 664, 500)},
      {"scale 2 on 1280 x 1024: shrunk to the area", QRect(0, 0, 640, 512), kadrimo,
       QRect(0, 12, 640, 500)},
      {"scale 2 under a panel: shrunk both ways", QRect(0, 14, 640, 498), fenlowa,
       QRect(0, 14, 640, 498)},
      {"second screen to the right", QRect(1920, 0, 800, 600), kadrimo, QRect(1920, 100, 664, 500)},
      {"left of the area: moved right only", QRect(100, 0, 1000, 800), QRect(40, 30, 664, 500),
       QRect(100, 30, 664, 500)},
      {"no screen known", QRect(), kadrimo, kadrimo},
      {"splash centred on a tiny screen", QRect(0, 0, 400, 200), QRect(-10, -10, 420, 220),
       QRect(0, 0, 400, 200)},
  };
  for (const FitCase& c : cases) {
    SCOPED_TRACE(c.what);
    const QRect fitted = FitOnScreen(c.outer, c.area);
    EXPECT_EQ(fitted, c.fitted);
    // An empty area leaves the window as it was and can contain nothing, so that case skips this
    // check.
    if (!c.area.isEmpty()) {
      EXPECT_TRUE(c.area.contains(fitted));
    }
  }
}

}  // namespace
}  // namespace brisalo
