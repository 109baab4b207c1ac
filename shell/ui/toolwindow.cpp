/*
 * Builds the frame that both tools' main windows share and guards the ways out of it. The
 * constructor creates the shared actions, which PlaceToolBar later sets behind the window's own
 * buttons. Closing and Exit put the same question through MayLeave, and a refusal leaves the
 * window and the message loop running.
 */
#include "shell/ui/toolwindow.h"

#include "shell/ui/chrome.h"

#include "platform/qt/desktop.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QRect>
#include <QToolBar>

namespace brisalo {

ToolWindow::ToolWindow(const ToolIdentity& tool, const QRect& outer, QWidget* parent)
    : QMainWindow(parent), tool_(tool) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(tool.name + QLatin1Char(' ') + tool.version);
  setFont(SongFont(12));
  PlaceWindow(this, outer);
  shared_ = CreateSharedCommands(this, tool);
}

QMenuBar* ToolWindow::CreateTop(const QString& subtitle) {
  return CreateTopArea(this, QStringLiteral("Brisalo系列软件 ") + tool_.name, subtitle, tool_.name);
}

void ToolWindow::PlaceToolBar(QToolBar* tools, std::initializer_list<QAction*> own) {
  AddToolButtons(tools, own);
  AddToolButtons(tools, {shared_.feedback, shared_.aboutButton});
  addToolBar(Qt::TopToolBarArea, tools);
}

bool ToolWindow::MayLeave() {
  if (!HasUnsavedWork()) return true;
  return CurrentDesktop().ShowMessage(
             this, OwnCaption(), QStringLiteral("列表尚未保存。仍要退出吗？"), BoxIcon::Question,
             BoxButtons::YesNoDefaultNo) == BoxResult::Yes;
}

void ToolWindow::closeEvent(QCloseEvent* event) {
  if (!MayLeave()) {
    event->ignore();
    return;
  }
  QMainWindow::closeEvent(event);
}

void ToolWindow::Exit() {
  // Ends the loop directly, so no close event follows to ask a second time.
  if (MayLeave()) QCoreApplication::exit(0);
}

}  // namespace brisalo
