// The commands both main windows share: feedback, about and help.
#pragma once

#include "shell/ui/chrome.h"

#include <QString>

#include <vector>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

namespace brisalo {

// The commands both main windows carry around their own work: feedback,
// about and the help menu's links. Handlers run guarded.
struct SharedCommands {
  QAction* feedback = nullptr;     // ToolButton2 "反馈"
  QAction* aboutButton = nullptr;  // ToolButton12 "关于软件"
  QAction* helpTopics = nullptr;   // N15, hidden, no action
  QAction* advertising = nullptr;  // N24 "广告合作..."
  QAction* contact = nullptr;      // N23 "联系我们..."
  QAction* website = nullptr;      // N22 "官方网站..."
  QAction* aboutItem = nullptr;    // N7 "关于(&A)...", the about button's twin
};

// Which tool a window belongs to.
struct ToolIdentity {
  QString name;     // "Kadrimo"
  QString version;  // "2.06"
};

// A shared command's handler, for the window and tool it runs in.
using SharedHandler = void (*)(QWidget* window, const ToolIdentity& tool);
struct SharedCommand {
  CommandFace face;
  SharedHandler run;
};
// The rows the shared commands are built from; help topics runs nothing and
// has none.
const std::vector<SharedCommand>& SharedCommandTable();

// The shared handlers.
void StartFeedback(QWidget* window, const ToolIdentity& tool);    // starts feedback.exe
void ShowAbout(QWidget* window, const ToolIdentity& tool);        // the about box
void MailAdvertising(QWidget* window, const ToolIdentity& tool);  // mail about advertising
void MailContact(QWidget* window, const ToolIdentity& tool);      // mail to contact us
void VisitWebSite(QWidget* window, const ToolIdentity& tool);     // asks, then the web site

// Buttons and items both tools show alike, each tool running its own handler.
CommandFace RunButtonFace();    // ToolButton1 "运行项目"
CommandFace ClearButtonFace();  // ToolButton9 "清空记录"
CommandFace SaveButtonFace();   // ToolButton4 "保存文件"
CommandFace SaveAsItemFace();   // N6 "另存为(&A)...", the Save button's twin
CommandFace ExitItemFace();     // N11 "退出(&X)"

// Creates the actions, owned by the window; `toolName` is "Kadrimo" or "Fenlowa".
SharedCommands CreateSharedCommands(QWidget* window, const ToolIdentity& tool);

// Appends the help menu N3 "帮助(&H)" with its items in order.
QMenu* AddHelpMenu(QMenuBar* bar, const SharedCommands& commands);

// The last step of each main window's creation: writes the version stamp;
// a failure shows the default error box and start-up goes on.
void WriteVersionStamp(QWidget* window);

}  // namespace brisalo
