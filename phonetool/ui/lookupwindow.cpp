#include "phonetool/ui/lookupwindow.h"

#include "data/pictures/pictures.h"
#include "phonetool/phoneindex.h"
#include "phonetool/phonetable.h"
#include "phonetool/ui/numberbox.h"
#include "phonetool/ui/phonelistwindow.h"
#include "phonetool/ui/version.h"
#include "platform/files.h"
#include "platform/qt/codec.h"
#include "platform/qt/desktop.h"
#include "platform/qt/guard.h"
#include "shell/settings.h"
#include "shell/ui/chrome.h"
#include "shell/ui/commandkeys.h"
#include "shell/ui/openlink.h"
#include "shell/ui/sharedcommands.h"

#include <QCloseEvent>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

namespace brisalo {
namespace {

// Keeps a command disabled while it runs, also when it ends by an exception.
class DisabledWhileRunning {
 public:
  explicit DisabledWhileRunning(QAction* action) : action_(action) { action_->setEnabled(false); }
  ~DisabledWhileRunning() { action_->setEnabled(true); }
  DisabledWhileRunning(const DisabledWhileRunning&) = delete;
  DisabledWhileRunning& operator=(const DisabledWhileRunning&) = delete;

 private:
  QAction* action_;
};

QLabel* AddPanel(QStatusBar* bar, const char* name, int width) {
  auto* panel = new QLabel(bar);
  panel->setObjectName(QLatin1String(name));
  panel->setFixedWidth(width);
  panel->setTextFormat(Qt::PlainText);
  bar->addWidget(panel);
  return panel;
}

}  // namespace

ToolIdentity LookupWindow::Identity() {
  return {QStringLiteral("Fenlowa"), QLatin1String(kFenlowaVersion)};
}

LookupWindow::LookupWindow(QWidget* parent) : LookupWindow(BuiltInPhoneIndex(), parent) {}

const std::vector<Command<LookupWindow>>& LookupWindow::CommandTable() {
  static const std::vector<Command<LookupWindow>> table{
      {RunButtonFace(), RunKeys(), &LookupWindow::RunLookup},
      {ClearButtonFace(), ClearKeys(), &LookupWindow::ClearResults},
      {SaveButtonFace(), SaveKeys(), &LookupWindow::SaveResults},
      {SaveAsItemFace(), {}, &LookupWindow::SaveResults},
      // The list button has no caption; its tip names the menu item's key.
      {{"ToolButtonList",
        {},
        QStringLiteral("批量查询号码列表"),
        Picture(QStringLiteral("tool-list.png"))},
       {},
       &LookupWindow::OpenList},
      {{"NList", QStringLiteral("批量查询(&B)...")},
       {QKeySequence(Qt::CTRL | Qt::Key_O)},
       &LookupWindow::OpenList},
      {ExitItemFace(), {}, &LookupWindow::Exit},
      {{"net1", QStringLiteral("Ostmere.net")}, {}, &LookupWindow::OpenOstmere},
  };
  return table;
}

LookupWindow::LookupWindow(std::unique_ptr<const PhoneIndex> rows, QWidget* parent)
    : ToolWindow(Identity(), QRect(418, 243, 664, 500), parent),
      session_(std::move(rows)),
      saveFile_(true, TextFileFilter(), QStringLiteral("Fenlowa.txt")) {
  const CommandActions commands = CreateCommands(this, CommandTable());
  run_ = commands["ToolButton1"];

  QMenuBar* menus = CreateTop(QStringLiteral(" — 专业全国电话归属地查询工具"));

  // Created first, so it heads the tab order and holds the focus at start.
  numberBox_ = new NumberBox(this);
  // Enter runs the lookup as the Run button does; a disabled action ignores it.
  connect(numberBox_, &QLineEdit::returnPressed, run_, &QAction::trigger);
  QToolBar* tools = CreateToolBar(this);
  tools->addWidget(numberBox_);
  PlaceToolBar(
      tools, {run_, commands["ToolButton9"], commands["ToolButton4"], commands["ToolButtonList"]});

  resultsPane_ = new QPlainTextEdit(this);
  resultsPane_->setObjectName(QStringLiteral("Memo1"));
  resultsPane_->setFrameShape(QFrame::NoFrame);
  resultsPane_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  resultsPane_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  resultsPane_->setTabChangesFocus(true);
  setCentralWidget(resultsPane_);

  BuildMenus(menus, commands);
  AddHelpMenu(menus, Shared());
  BuildStatusBar();
  numberBox_->setFocus();

  WriteVersionStamp(this);
}

void LookupWindow::BuildMenus(QMenuBar* menus, const CommandActions& commands) {
  QMenu* file = menus->addMenu(QStringLiteral("文件(&F)"));
  file->setObjectName(QStringLiteral("FileMenu"));
  file->addAction(commands["N6"]);
  file->addAction(commands["NList"]);
  file->addSeparator();
  file->addAction(commands["N11"]);

  QMenu* options = menus->addMenu(QStringLiteral("选项(&O)"));
  options->setObjectName(QStringLiteral("OptionsMenu"));
  autoPrecision_ = options->addAction(QStringLiteral("自动调整精度"));
  autoPrecision_->setObjectName(QStringLiteral("N10"));
  autoPrecision_->setCheckable(true);  // the check mark flips on each click
  autoPrecision_->setChecked(true);
  options->addSeparator();
  options->addAction(commands["net1"]);
}

void LookupWindow::BuildStatusBar() {
  QStatusBar* bar = CreateStatusBar(this);
  hintPanel_ = AddPanel(bar, "HintPanel", 200);
  precisionPanel_ = AddPanel(bar, "PrecisionPanel", 120);
  precisionPanel_->setText(FromCp936(session_.Precision()));
}

bool LookupWindow::event(QEvent* event) {
  // Hints go to the first panel only; the precision label stays in view.
  if (event->type() == QEvent::StatusTip) {
    hintPanel_->setText(static_cast<QStatusTipEvent*>(event)->tip());
    return true;
  }
  return QMainWindow::event(event);
}

void LookupWindow::closeEvent(QCloseEvent* event) {
  ToolWindow::closeEvent(event);
  if (!event->isAccepted()) return;
  // The list window looks its numbers up in the rows about to go.
  delete listWindow_;
  listWindow_ = nullptr;
  session_.ReleaseRows();
}

bool LookupWindow::HasUnsavedWork() const {
  // Lines looked up or typed since the last save; a cleared pane holds nothing.
  const QTextDocument* pane = resultsPane_->document();
  return pane->isModified() && !pane->isEmpty();
}

void LookupWindow::RunLookup() {
  // The text as shown is the text searched: unencodable characters are "?" already.
  // Typed separators and a country code go first, as they go from a pasted number.
  const std::string number = numberBox_->TakeNumber();
  if (!IsLookupNumber(number)) {
    CurrentDesktop().ShowMessage(
        this, QStringLiteral("输入错误"),
        QStringLiteral("请正确输入您要查找号码，区号加电话号码（如：010543216789）"),
        BoxIcon::Error, BoxButtons::Ok);
    numberBox_->setFocus(Qt::OtherFocusReason);
    numberBox_->selectAll();
    return;
  }
  DisabledWhileRunning busy(run_);
  const std::vector<std::string> lines = session_.Run(number, autoPrecision_->isChecked());
  AppendLines(lines);
  precisionPanel_->setText(FromCp936(session_.Precision()));
  // The next number typed replaces this one.
  numberBox_->setFocus(Qt::OtherFocusReason);
  numberBox_->selectAll();
}

void LookupWindow::AppendLines(const std::vector<std::string>& lines) {
  // Each appended line ends with a line end, so the pane's lines are exactly the
  // appended ones; text the user left unended gets its line end first.
  QString text;
  QTextDocument* document = resultsPane_->document();
  if (document->lastBlock().length() > 1) text += QLatin1Char('\n');
  for (const std::string& line : lines) {
    text += FromCp936(line);
    text += QLatin1Char('\n');
  }
  QTextCursor cursor(document);
  cursor.movePosition(QTextCursor::End);
  cursor.insertText(text);
  resultsPane_->setTextCursor(cursor);
  resultsPane_->ensureCursorVisible();
}

void LookupWindow::ClearResults() {
  if (CurrentDesktop().ShowMessage(this, OwnCaption(), QStringLiteral("确认清空搜索结果？"),
                                   BoxIcon::Question, BoxButtons::YesNo) == BoxResult::Yes)
    resultsPane_->clear();
}

void LookupWindow::SaveResults() {
  const std::optional<QString> file = saveFile_.Execute(this);
  if (!file) return;
  WriteFileAtomically(QFile::encodeName(*file).toStdString(),
                      ResultsFileBytes(ToCp936(resultsPane_->toPlainText())));
  saveFile_.Saved(*file);
  resultsPane_->document()->setModified(false);
}

void LookupWindow::OpenOstmere() { OpenWebAddress(this, OstmereUrl()); }

void LookupWindow::OpenList() {
  if (session_.Rows() == nullptr) return;
  if (listWindow_ == nullptr) listWindow_ = new PhoneListWindow(*session_.Rows(), this);
  if (listWindow_->isVisible()) {
    listWindow_->raise();
    listWindow_->activateWindow();
  }
  listWindow_->AddFile(this);
}

}  // namespace brisalo
