/*
 * Supplies the commands the tools have in common, from their faces to the code they run.
 * SharedCommandTable pairs each face with a function taking the window and the tool's identity;
 * CreateSharedCommands turns those rows into actions and hands them out by object name, and
 * AddHelpMenu places some of them in a menu. The mail commands differ only in their subject and
 * meet in OpenMail. The actions must exist before the menu is built.
 */
#include "shell/ui/sharedcommands.h"

#include "data/pictures/pictures.h"
#include "platform/files.h"
#include "platform/qt/desktop.h"
#include "platform/qt/guard.h"
#include "shell/links.h"
#include "shell/settings.h"
#include "shell/ui/aboutbox.h"
#include "shell/ui/chrome.h"
#include "shell/ui/commandtable.h"
#include "shell/ui/openlink.h"
#include "shell/userini.h"
#include "shell/version.h"

#include <QAction>
#include <QFile>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QUrl>
#include <QWidget>

namespace brisalo {
namespace {

constexpr char kFeedbackProgram[] = "feedback.exe";

// Gives back the action it was passed, so an action or separator can be named in the expression
// that creates it.
QAction* Named(QAction* action, const char* name) {
  action->setObjectName(QLatin1String(name));
  return action;
}

void OpenMail(QWidget* window, const std::string& subject) {
  OpenMailTo(window, SupportMailbox(), subject);
}

}  // namespace

void ShowAbout(QWidget* window, const ToolIdentity& tool) {
  ShowAboutBox(window, tool.name, tool.version);
}

// The identity goes unused, but the parameter has to stay: every function in SharedCommandTable is
// called with the same two arguments.
void MailAdvertising(QWidget* window, const ToolIdentity&) {
  OpenMail(window, AdvertisingSubject());
}

void MailContact(QWidget* window, const ToolIdentity& tool) {
  OpenMail(window, ContactSubject(tool.name.toStdString()));
}

void VisitWebSite(QWidget* window, const ToolIdentity&) {
  const BoxResult answer = CurrentDesktop().ShowMessage(
      window, OwnCaption(), QStringLiteral("是否立即访问Brisalo官方网站？"), BoxIcon::Question,
      BoxButtons::YesNo);
  // Anything but a clear Yes leaves the browser alone.
  if (answer != BoxResult::Yes) return;
  OpenWebAddress(window, WebSite());
}

// The program is looked for beside the program file, where it is installed,
// never in the working directory, where an unpacked archive may have put any
// program of that name. It is started by its full path: no search path is
// involved. It is told the tool's name and version, for the mail's subject.
void StartFeedback(QWidget* window, const ToolIdentity& tool) {
  // One that is there but does not start is as good as missing.
  const std::filesystem::path folder = ProgramDirectory();
  // The order matters: with an empty folder the joined path would be just the file name, which
  // resolves against the working directory. StartProgram is reached only once a regular file is
  // known to be there.
  if (!folder.empty() && IsRegularFile(folder / kFeedbackProgram) &&
      CurrentDesktop().StartProgram(QFile::decodeName((folder / kFeedbackProgram).c_str()),
                                    {tool.name, tool.version})) {
    return;
  }
  // Reached in three cases: no program folder, no such file in it, or a start that failed.
  CurrentDesktop().ShowMessage(window, OwnCaption(),
                               QStringLiteral("系统找不到反馈程序，请重新安装Brisalo。"),
                               BoxIcon::Error, BoxButtons::Ok);
}

CommandFace RunButtonFace() {
  return {"ToolButton1", QStringLiteral("运行项目"), QStringLiteral("运行项目"),
          Picture(QStringLiteral("tool-run.png"))};
}

CommandFace ClearButtonFace() {
  return {"ToolButton9", QStringLiteral("清空记录"), QStringLiteral("清空搜索数据"),
          Picture(QStringLiteral("tool-clear.png"))};
}

CommandFace SaveButtonFace() {
  return {"ToolButton4", QStringLiteral("保存文件"), QStringLiteral("将结果导出至文件"),
          Picture(QStringLiteral("tool-save.png"))};
}

// Without a hint this face counts as a menu item in CreateCommands, so a button running the same
// member can show the keys of this row.
CommandFace SaveAsItemFace() { return {"N6", QStringLiteral("另存为(&A)...")}; }

CommandFace ExitItemFace() { return {"N11", QStringLiteral("退出(&X)")}; }

// Built at the first call, so no picture is asked for during static initialisation, and then
// shared by later calls. ShowAbout stands in two rows, one for the button with hint and picture
// and one for the menu item.
const std::vector<SharedCommand>& SharedCommandTable() {
  static const std::vector<SharedCommand> table{
      {{"ToolButton2", QStringLiteral("反馈"), QStringLiteral("反馈系统"),
        Picture(QStringLiteral("tool-feedback.png"))},
       &StartFeedback},
      {{"ToolButton12", QStringLiteral("关于软件"), QStringLiteral("关于软件"),
        Picture(QStringLiteral("tool-about.png"))},
       &ShowAbout},
      {{"N7", QStringLiteral("关于(&A)...")}, &ShowAbout},
      {{"N24", QStringLiteral("广告合作...")}, &MailAdvertising},
      {{"N23", QStringLiteral("联系我们...")}, &MailContact},
      {{"N22", QStringLiteral("官方网站...")}, &VisitWebSite},
  };
  return table;
}

SharedCommands CreateSharedCommands(QWidget* window, const ToolIdentity& tool) {
  CommandActions made;
  for (const SharedCommand& row : SharedCommandTable()) {
    // The lambda outlives this call, so it holds its own copy of the identity and of the function
    // pointer; a reference to tool could be gone by the time the action is triggered. The window
    // is held as a bare pointer.
    made.Add(CreateCommand(window, row.face, [window, tool, run = row.run] { run(window, tool); }));
  }
  SharedCommands commands;
  // These names must match the table's exactly: a row renamed or removed there makes the lookup
  // throw std::out_of_range here, while the commands are being created.
  commands.feedback = made["ToolButton2"];
  commands.aboutButton = made["ToolButton12"];
  commands.aboutItem = made["N7"];
  commands.advertising = made["N24"];
  commands.contact = made["N23"];
  commands.website = made["N22"];

  // Kept for its place in the menu; hidden, so its F1 shortcut is inert.
  commands.helpTopics = Named(new QAction(QStringLiteral("帮助主题"), window), "N15");
  commands.helpTopics->setShortcut(QKeySequence(Qt::Key_F1));
  commands.helpTopics->setVisible(false);
  return commands;
}

// The order of the calls is the order in the menu. The bar owns the menu, and the two tool
// buttons, feedback and aboutButton, are not added to it.
QMenu* AddHelpMenu(QMenuBar* bar, const SharedCommands& commands) {
  QMenu* menu = bar->addMenu(QStringLiteral("帮助(&H)"));
  menu->setObjectName(QStringLiteral("N3"));
  menu->addAction(commands.helpTopics);
  // Hidden together with the help topics item above it, which it would set apart from the rest.
  Named(menu->addSeparator(), "N21")->setVisible(false);
  menu->addAction(commands.advertising);
  menu->addAction(commands.contact);
  Named(menu->addSeparator(), "N25");
  menu->addAction(commands.website);
  Named(menu->addSeparator(), "N18");
  menu->addAction(commands.aboutItem);
  return menu;
}

void WriteVersionStamp(QWidget* window) {
  // The stamp comes from a constant of its own, not from the tool.version that ShowAbout and
  // StartFeedback pass on.
  Guarded(window, [] { WriteUserIni("softinfo", "ver", kStampVersion); });
}

}  // namespace brisalo
