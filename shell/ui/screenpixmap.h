// Pictures for the screen's scale.
#pragma once

#include <QGuiApplication>
#include <QPixmap>
#include <QString>

namespace brisalo {

// A picture for the screen's scale: on a screen scaled above 1 its "@2x"
// drawing ("emblem48@2x.png" beside "emblem48.png") where there is one, so
// it stays sharp. Icons made with QIcon find their "@2x" files themselves.
inline QPixmap ScreenPixmap(const QString& path) {
  if (qGuiApp && qGuiApp->devicePixelRatio() > 1.0) {
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    QPixmap twice(path.left(dot) + QStringLiteral("@2x") + path.mid(dot));
    if (!twice.isNull()) {
      twice.setDevicePixelRatio(2.0);
      return twice;
    }
  }
  return QPixmap(path);
}

}  // namespace brisalo
