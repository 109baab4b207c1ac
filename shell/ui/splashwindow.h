// The splash window.
#pragma once

#include <QString>
#include <QWidget>

namespace brisalo {

// The splash window: the tool's picture with its version label, borderless,
// on top of everything, centred on the screen.
class SplashWindow : public QWidget {
  Q_OBJECT
 public:
  SplashWindow(const QString& picture, const QString& versionLabel, QWidget* parent = nullptr);

  // Shows the window and puts its picture and label on screen before it
  // returns, since nothing repaints it during the start-up work that follows.
  void ShowAndPaint();
};

}  // namespace brisalo
