/*
 * The rectangle arithmetic is kept apart from the screen lookup, whose empty answer FitOnScreen
 * accepts.
 */
#include "platform/qt/screenfit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace brisalo {

QRect FitOnScreen(const QRect& outer, const QRect& area) {
  if (area.isEmpty() || area.contains(outer)) return outer;
  const QSize size = outer.size().boundedTo(area.size());
  // std::clamp needs an upper bound no lower than its lower one, which the size cut above ensures:
  // in an area starting at 0 and 1000 wide, a window 300 wide starts at 700 at most.
  const int left = std::clamp(outer.left(), area.left(), area.left() + area.width() - size.width());
  const int top = std::clamp(outer.top(), area.top(), area.top() + area.height() - size.height());
  return {QPoint(left, top), size};
}

QRect AvailableArea(const QWidget* window) {
  QScreen* screen = window ? window->screen() : nullptr;
  if (!screen) screen = QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect();
}

}  // namespace brisalo
