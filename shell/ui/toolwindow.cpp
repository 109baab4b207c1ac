#include "shell/ui/toolwindow.h"

#include "shell/ui/chrome.h"

#include <QCoreApplication>
#include <QRect>
#include <QToolBar>

namespace brisalo {

ToolWindow::ToolWindow(const QString& toolName, const char* version, const QRect& outer,
                       QWidget* parent)
    : QMainWindow(parent), toolName_(toolName) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(toolName + QLatin1Char(' ') + QLatin1String(version));
  setFont(SongFont(12));
  PlaceWindow(this, outer);
  shared_ = CreateSharedCommands(this, toolName);
}

QMenuBar* ToolWindow::CreateTop(const QString& subtitle) {
  return CreateTopArea(this, QStringLiteral("Brisalo系列软件 ") + toolName_, subtitle, toolName_);
}

void ToolWindow::PlaceToolBar(QToolBar* tools, std::initializer_list<QAction*> own) {
  AddToolButtons(tools, own);
  AddToolButtons(tools, {shared_.feedback, shared_.aboutButton});
  addToolBar(Qt::TopToolBarArea, tools);
}

void ToolWindow::Exit() { QCoreApplication::exit(0); }

}  // namespace brisalo
