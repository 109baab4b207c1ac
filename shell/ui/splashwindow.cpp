#include "shell/ui/splashwindow.h"

#include "shell/ui/chrome.h"
#include "shell/ui/screenpixmap.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QPalette>
#include <QPixmap>
#include <QThread>
#include <QWindow>

#include <algorithm>

namespace brisalo {

SplashWindow::SplashWindow(const QString& picture, const QString& versionLabel, QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setObjectName(QStringLiteral("Form2"));
  setFont(SongFont(12));
  setFixedSize(420, 220);

  auto* image = new QLabel(this);
  image->setObjectName(QStringLiteral("Image1"));
  image->setScaledContents(true);
  image->setAlignment(Qt::AlignCenter);
  image->setPixmap(ScreenPixmap(picture));
  image->setGeometry(0, 0, 420, 220);

  auto* label = new QLabel(versionLabel, this);
  label->setObjectName(QStringLiteral("Label1"));
  label->setFont(SongFont(12, true));
  QPalette white = label->palette();
  white.setColor(QPalette::WindowText, Qt::white);
  label->setPalette(white);
  label->setAutoFillBackground(false);
  label->setAttribute(Qt::WA_TranslucentBackground);
  // The box was drawn for a 12-pixel bitmap face; an outline CJK face needs a
  // taller line, so the box grows downwards to keep the text whole.
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setGeometry(196, 126, 74, std::max(12, label->sizeHint().height()));

  CentreOnScreen(this);
}

void SplashWindow::ShowAndPaint() {
  show();
  // The window system maps the window asynchronously; a paint before it is
  // exposed would be lost, so wait (briefly) for the exposure first.
  QDeadlineTimer deadline(1000);
  while (windowHandle() && !windowHandle()->isExposed() && !deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    QThread::msleep(5);
  }
  repaint();
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace brisalo
