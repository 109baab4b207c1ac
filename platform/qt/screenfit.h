// Windows kept inside the screen.
#pragma once

#include <QRect>

class QWidget;

namespace brisalo {

// Where a top-level window goes, frame included, on a screen whose available
// area is `area`: where `outer` lies inside the area it stays as it is;
// otherwise it is moved inside, and shrunk first where it is larger than the
// area. An empty area (no screen known) changes nothing.
QRect FitOnScreen(const QRect& outer, const QRect& area);

// The available area of the screen a window is on, or of the primary screen;
// empty when there is no screen.
QRect AvailableArea(const QWidget* window);

}  // namespace brisalo
