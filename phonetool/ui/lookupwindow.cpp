#include "phonetool/ui/lookupwindow.h"

#include "data/pictures/pictures.h"
#include "phonetool/phonetable.h"
#include "phonetool/search.h"
#include "phonetool/ui/numberbox.h"
#include "platform/files.h"
#include "platform/qt/codec.h"
#include "platform/qt/desktop.h"
#include "platform/qt/guard.h"
#include "shell/settings.h"
#include "shell/ui/chrome.h"
#include "shell/ui/commandkeys.h"
#include "shell/ui/openlink.h"
#include "shell/ui/sharedcommands.h"
#include "shell/version.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTextBlock>
#include <QTextCursor>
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

LookupWindow::LookupWindow(QWidget* parent) : LookupWindow(BuiltInPhoneIndex(), parent) {}

LookupWindow::LookupWindow(std::unique_ptr<const PhoneIndex> rows, QWidget* parent)
    : QMainWindow(parent),
      session_(std::move(rows)),
      saveFile_(true, TextFileFilter(), QStringLiteral("Fenlowa.txt")) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("Fenlowa ") + QLatin1String(kFenlowaVersion));
  setFont(SongFont(12));
  PlaceWindow(this, QRect(418, 243, 664, 500));

  run_ = CreateCommand(this, RunButtonFace(), "ToolButton1Click", &LookupWindow::ToolButton1Click);
  QAction* const clear =
      CreateCommand(this, ClearButtonFace(), "ToolButton9Click", &LookupWindow::ToolButton9Click);
  QAction* const saveButton =
      CreateCommand(this, SaveButtonFace(), "ToolButton4Click", &LookupWindow::ToolButton4Click);
  const SharedCommands shared = CreateSharedCommands(this, QStringLiteral("Fenlowa"));
  SetCommandKeys(run_, RunKeys());
  SetCommandKeys(clear, ClearKeys());
  SetCommandKeys(saveButton, SaveKeys());

  QMenuBar* menus =
      CreateTopArea(this, QStringLiteral("Brisalo系列软件 Fenlowa"),
                    QStringLiteral(" — 专业全国电话归属地查询工具"), QStringLiteral("Fenlowa"));

  // Created first, so it heads the tab order and holds the focus at start.
  telEdit_ = new NumberBox(this);
  // Enter runs the lookup as the Run button does; a disabled action ignores it.
  connect(telEdit_, &QLineEdit::returnPressed, run_, &QAction::trigger);
  QToolBar* tools = CreateToolBar(this);
  tools->addWidget(telEdit_);
  AddToolButtons(tools, {run_, clear, saveButton, shared.feedback, shared.aboutButton});
  addToolBar(Qt::TopToolBarArea, tools);

  memo1_ = new QPlainTextEdit(this);
  memo1_->setObjectName(QStringLiteral("Memo1"));
  memo1_->setFrameShape(QFrame::NoFrame);
  memo1_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memo1_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  memo1_->setTabChangesFocus(true);
  setCentralWidget(memo1_);

  BuildMenus(menus);
  AddHelpMenu(menus, shared);
  BuildStatusBar();
  telEdit_->setFocus();

  WriteVersionStamp(this);
}

void LookupWindow::BuildMenus(QMenuBar* menus) {
  QMenu* file = menus->addMenu(QStringLiteral("文件(&F)"));
  file->setObjectName(QStringLiteral("FileMenu"));
  file->addAction(
      CreateCommand(this, SaveAsItemFace(), "ToolButton4Click", &LookupWindow::ToolButton4Click));
  file->addSeparator();
  file->addAction(CreateCommand(this, ExitItemFace(), "N11Click", &LookupWindow::N11Click));

  QMenu* options = menus->addMenu(QStringLiteral("选项(&O)"));
  options->setObjectName(QStringLiteral("OptionsMenu"));
  autoPrecision_ = options->addAction(QStringLiteral("自动调整精度"));
  autoPrecision_->setObjectName(QStringLiteral("N10"));
  autoPrecision_->setCheckable(true);  // N10Click: the check mark flips on each click
  autoPrecision_->setChecked(true);
  options->addSeparator();
  options->addAction(CreateCommand(this, {"net1", QStringLiteral("Ostmere.net")}, "net1Click",
                                   &LookupWindow::net1Click));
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
  session_.ReleaseRows();
  QMainWindow::closeEvent(event);
}

void LookupWindow::ToolButton1Click() {
  // The text as shown is the text searched: unencodable characters are "?" already.
  const std::string number = ToCp936(telEdit_->text());
  if (!IsLookupNumber(number)) {
    CurrentDesktop().ShowMessage(
        this, QStringLiteral("输入错误"),
        QStringLiteral("请正确输入您要查找号码，区号加电话号码（如：010543216789）"),
        BoxIcon::Error, BoxButtons::Ok);
    telEdit_->setFocus(Qt::OtherFocusReason);
    telEdit_->selectAll();
    return;
  }
  DisabledWhileRunning busy(run_);
  const std::vector<std::string> lines = session_.Run(number, autoPrecision_->isChecked());
  AppendLines(lines);
  precisionPanel_->setText(FromCp936(session_.Precision()));
  // The next number typed replaces this one.
  telEdit_->setFocus(Qt::OtherFocusReason);
  telEdit_->selectAll();
}

void LookupWindow::AppendLines(const std::vector<std::string>& lines) {
  // Each appended line ends with a line end, so the pane's lines are exactly the
  // appended ones; text the user left unended gets its line end first.
  QString text;
  QTextDocument* document = memo1_->document();
  if (document->lastBlock().length() > 1) text += QLatin1Char('\n');
  for (const std::string& line : lines) {
    text += FromCp936(line);
    text += QLatin1Char('\n');
  }
  QTextCursor cursor(document);
  cursor.movePosition(QTextCursor::End);
  cursor.insertText(text);
  memo1_->setTextCursor(cursor);
  memo1_->ensureCursorVisible();
}

void LookupWindow::ToolButton9Click() {
  if (CurrentDesktop().ShowMessage(this, OwnCaption(), QStringLiteral("确认清空搜索结果？"),
                                   BoxIcon::Question, BoxButtons::YesNo) == BoxResult::Yes)
    memo1_->clear();
}

void LookupWindow::ToolButton4Click() {
  const std::optional<QString> file = saveFile_.Execute(this);
  if (!file) return;
  WriteFileAtomically(QFile::encodeName(*file).toStdString(),
                      ResultsFileBytes(ToCp936(memo1_->toPlainText())));
}

void LookupWindow::N11Click() {
  // Ends the message loop without closing the window, so FormClose does not run.
  QCoreApplication::exit(0);
}

void LookupWindow::net1Click() { OpenWebAddress(this, OstmereUrl()); }

}  // namespace brisalo
