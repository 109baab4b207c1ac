// The main window both tools are made of.
#pragma once

#include "shell/ui/sharedcommands.h"

#include <QMainWindow>
#include <QString>

#include <initializer_list>

class QAction;
class QMenuBar;
class QRect;
class QToolBar;

namespace brisalo {

// What both main windows are made of before their own work: Form1 titled with
// the tool's name and version, in the Song face, placed by its outer
// rectangle, with the commands they share; and Exit.
class ToolWindow : public QMainWindow {
  Q_OBJECT
 public:
  // Ends the message loop without closing the window, so FormClose does not run.
  // Asks first, as closing does, when work is unsaved.
  void Exit();

 protected:
  ToolWindow(const ToolIdentity& tool, const QRect& outer, QWidget* parent);

  // Whether the window holds work not saved since it was made; leaving then asks.
  virtual bool HasUnsavedWork() const { return false; }
  // The close box and Alt+F4: refused when the user keeps unsaved work.
  void closeEvent(QCloseEvent* event) override;

  const SharedCommands& Shared() const { return shared_; }
  // The menu bar over the header band "Brisalo系列软件 <tool>" with `subtitle`.
  QMenuBar* CreateTop(const QString& subtitle);
  // Puts the tool bar at the top with the window's own buttons, in order, then
  // Feedback and About.
  void PlaceToolBar(QToolBar* tools, std::initializer_list<QAction*> own);

 private:
  // True when nothing is unsaved or the user answers Yes to leaving it.
  bool MayLeave();

  ToolIdentity tool_;
  SharedCommands shared_;
};

}  // namespace brisalo
