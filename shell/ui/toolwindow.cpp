#include "shell/ui/toolwindow.h"

#include "shell/ui/chrome.h"

#include <QCoreApplication>
#include <QRect>

namespace brisalo {

ToolWindow::ToolWindow(const QString& toolName, const char* version, const QRect& outer,
                       QWidget* parent)
    : QMainWindow(parent) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(toolName + QLatin1Char(' ') + QLatin1String(version));
  setFont(SongFont(12));
  PlaceWindow(this, outer);
  shared_ = CreateSharedCommands(this, toolName);
}

void ToolWindow::Exit() { QCoreApplication::exit(0); }

}  // namespace brisalo
