/*
 * Drives the lookup window as a user would: a number goes into the box, a command runs by its
 * action or key, and the test reads the pane, the labels and what the fake desktop recorded. File
 * names and answers to questions are queued on the desktop before the command, because the command
 * asks for them while it runs. With nothing queued, a file dialog counts as cancelled and a
 * question is not answered Yes. Apart from one test on the shipped table, the windows hold a
 * two-row index, so whole pane texts can be compared.
 */
#include "phonetool/ui/lookupwindow.h"
#include "phonetool/ui/numberbox.h"

#include "phonetool/phoneindex.h"
#include "phonetool/phonetable.h"
#include "platform/files.h"
#include "platform/qt/codec.h"
#include "shell/settings.h"
#include "support/commandtable.h"
#include "support/cp936.h"
#include "support/fakedesktop.h"
#include "support/guitest.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QStatusTipEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <filesystem>

namespace brisalo {
namespace {

namespace fs = std::filesystem;
using testing::Cp936;
using testing::EnsureApplication;
using testing::FakeDesktop;
using testing::FileSizeLimit;
using testing::MenuTexts;
using testing::PutFile;

const QString kNumberLine = QStringLiteral("您所查的号码是：");

// The two keys share their first six characters, 010510, and differ at the seventh. A search at
// six characters finds both rows, a closer one finds 01051013800 alone, which makes the precision
// visible in the results.
std::unique_ptr<const PhoneIndex> TwoRows() {
  return std::make_unique<PhoneIndex>(std::vector<std::string>{Cp936("01051013800,北京铁路通信"),
                                                               Cp936("01051020000,北京昌平南口")});
}

// Holds one window, a temporary folder for saved files and the desktop that stands in for dialogs
// and message boxes. SetUp does not make the window: a test calls Open, or builds its own, before
// using the helpers, which look controls up by object name inside window_.
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureApplication();
    SetApplicationTitle(QStringLiteral("Brisalo - Fenlowa"));
    ASSERT_TRUE(dir_.isValid());
  }

  // The window takes over the rows. The default argument is evaluated on each call, so no two
  // windows share an index.
  void Open(std::unique_ptr<const PhoneIndex> rows = TwoRows()) {
    window_ = std::make_unique<LookupWindow>(std::move(rows));
  }

  // Reports a wrong name or type before the null pointer goes back to the caller. EXPECT is used
  // because gtest's ASSERT macros need a function returning void.
  template <class T>
  T* Child(const char* name) {
    T* child = window_->findChild<T*>(QLatin1String(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
  }
  QLineEdit* Number() { return Child<QLineEdit>("telEdit"); }
  QPlainTextEdit* Pane() { return Child<QPlainTextEdit>("Memo1"); }
  QString Precision() { return Child<QLabel>("PrecisionPanel")->text(); }
  QAction* Command(const char* name) { return Child<QAction>(name); }

  // setText puts the number in without key events, so this skips the handling of typed and pasted
  // input, which has tests of its own further down.
  void Run(const QString& number) {
    Number()->setText(number);
    Command("ToolButton1")->trigger();
  }
  // Answers the save dialog with a file of the test folder and returns its path.
  fs::path Save(const char* name) {
    // The path comes back whether or not the save worked, so a test can check what is there
    // afterwards.
    const fs::path file = fs::path(dir_.path().toStdString()) / name;
    desktop_.files.push_back(QString::fromStdString(file.string()));
    Command("N6")->trigger();
    return file;
  }
  QStringList MenuItems(const char* menu) { return MenuTexts(Child<QMenu>(menu)); }

  // Declared ahead of window_ so that the desktop and the folder are still there when the window
  // is destroyed.
  FakeDesktop desktop_;
  QTemporaryDir dir_;
  std::unique_ptr<LookupWindow> window_;
};

TEST_F(WindowTest, EachButtonAndMenuItemHasItsOwnActionAndTheDesignedHandler) {
  Open();
  // Each entry gives the object name, the text, the hint and, where one is expected, the handler.
  // A button and a menu item may share a handler, as ToolButton4 and N6 do, but they stay separate
  // actions with their own text and hint.
  testing::ExpectCommands(
      window_.get(),
      {
          {"ToolButton1", "运行项目", "运行项目", &LookupWindow::RunLookup},
          {"ToolButton9", "清空记录", "清空搜索数据", &LookupWindow::ClearResults},
          {"ToolButton4", "保存文件", "将结果导出至文件", &LookupWindow::SaveResults},
          {"ToolButtonList", "", "批量查询号码列表", &LookupWindow::OpenList},
          {"ToolButton2", "反馈", "反馈系统", &StartFeedback},
          {"ToolButton12", "关于软件", "关于软件", &ShowAbout},
          {"N6", "另存为(&A)...", "", &LookupWindow::SaveResults},
          {"NList", "批量查询(&B)...", "", &LookupWindow::OpenList},
          {"N11", "退出(&X)", "", &LookupWindow::Exit},
          // The check item reverses its own mark.
          {"N10", "自动调整精度", ""},
          {"net1", "Ostmere.net", "", &LookupWindow::OpenOstmere},
          {"N15", "帮助主题", ""},
          {"N24", "广告合作...", "", &MailAdvertising},
          {"N23", "联系我们...", "", &MailContact},
          {"N22", "官方网站...", "", &VisitWebSite},
          {"N7", "关于(&A)...", "", &ShowAbout},
      });

  // The Save button and its twin both ask where to save.
  Command("ToolButton4")->trigger();
  Command("N6")->trigger();
  // No file was queued, so both dialogs were cancelled, but each is still recorded.
  ASSERT_EQ(desktop_.dialogs.size(), 2u);
  EXPECT_TRUE(desktop_.dialogs[0].save && desktop_.dialogs[1].save);
}

TEST_F(WindowTest, HasTheDesignedControls) {
  Open();
  EXPECT_EQ(window_->objectName(), "Form1");
  EXPECT_EQ(window_->windowTitle(), "Fenlowa 2.00");

  QStringList menus;
  for (QAction* action : Child<QMenuBar>("MainMenu1")->actions()) menus << action->text();
  EXPECT_EQ(menus, QStringList({"文件(&F)", "选项(&O)", "帮助(&H)"}));
  EXPECT_EQ(MenuItems("FileMenu"),
            QStringList({"另存为(&A)...", "批量查询(&B)...", "-", "退出(&X)"}));
  EXPECT_EQ(Command("NList")->shortcut(), QKeySequence(QStringLiteral("Ctrl+O")));
  EXPECT_EQ(MenuItems("OptionsMenu"), QStringList({"自动调整精度", "-", "Ostmere.net"}));
  // The same QAction object, not just an equal text: the menu must hold the very action found by
  // name.
  EXPECT_EQ(Child<QMenu>("FileMenu")->actions().front(), Command("N6"));
  EXPECT_TRUE(Command("N10")->isCheckable());
  EXPECT_TRUE(Command("N10")->isChecked());

  // Tool bar, left to right.
  QStringList tools;
  auto* bar = Child<QToolBar>("ToolBar1");
  // The names are read from the widgets the bar shows, since the number box sits among the
  // buttons. The order of the bar's actions is the order on screen.
  for (QAction* action : bar->actions()) tools << bar->widgetForAction(action)->objectName();
  EXPECT_EQ(tools, QStringList({"telEdit", "ToolButton1", "ToolButton9", "ToolButton4",
                                "ToolButtonList", "ToolButton2", "ToolButton12"}));

  EXPECT_EQ(Number()->text(), "在此输入号码");
  // Room to type a number with its separators; it is held to 12 characters once cleaned.
  EXPECT_EQ(Number()->maxLength(), NumberBox::kTypedLength);
  EXPECT_EQ(Number()->size(), QSize(169, 38));

  // Hints go to panel 0; the precision label in panel 1 stays.
  EXPECT_EQ(Child<QLabel>("HintPanel")->width(), 200);
  EXPECT_EQ(Child<QLabel>("PrecisionPanel")->width(), 120);
  EXPECT_EQ(Precision(), "当前搜索精度：低");
  // Qt sends this event when the mouse rests on an action with a status tip; sending it directly
  // avoids moving the pointer.
  QStatusTipEvent tip(QStringLiteral("运行项目"));
  QApplication::sendEvent(window_.get(), &tip);
  EXPECT_EQ(Child<QLabel>("HintPanel")->text(), "运行项目");
  EXPECT_EQ(Precision(), "当前搜索精度：低");
}

TEST_F(WindowTest, StartsWithTheWholeNumberSelectedForTyping) {
  Open();
  window_->show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  // The selection may come after the window is activated, so this keeps processing events until it
  // matches or times out.
  QTRY_COMPARE(Number()->selectedText(), QStringLiteral("在此输入号码"));
  EXPECT_EQ(QApplication::focusWidget(), Number());

  // Top to bottom: header band, tool bar, pane, status bar.
  const auto top = [this](QWidget* widget) { return widget->mapTo(window_.get(), QPoint()).y(); };
  EXPECT_GE(top(Number()), top(Child<QWidget>("Panel1")) + 65);
  // 38 is the height of the number box, so the pane may not overlap it.
  EXPECT_GE(top(Pane()), top(Number()) + 38);
  EXPECT_GE(top(Child<QWidget>("StatusBar1")), top(Pane()) + Pane()->height());

  // A click keeps the caret where it falls; Tab selects everything again.
  Pane()->setFocus();
  Number()->deselect();
  Number()->setFocus(Qt::MouseFocusReason);
  // Gives a delayed selection time to happen; without the wait the check below could pass too
  // early.
  QTest::qWait(20);
  EXPECT_FALSE(Number()->hasSelectedText());
  Pane()->setFocus(Qt::TabFocusReason);
  // The key must move the focus on instead of typing a tab into the pane.
  QTest::keyClick(Pane(), Qt::Key_Tab);
  QTRY_COMPARE(QApplication::focusWidget(), Number());
  QTRY_COMPARE(Number()->selectedText(), QStringLiteral("在此输入号码"));
}

TEST_F(WindowTest, RefusesNumbersOfTheWrongShape) {
  Open();
  window_->show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  Pane()->setPlainText(QStringLiteral("kept"));
  // The starting text has no digits, the second number has ten characters, the third has a letter
  // in the tenth of eleven places, and the last a letter in the eleventh of twelve. A letter in
  // the last place passes, as 0105101380a shows in AppendsEachLookupToThePane.
  for (const char* number : {"在此输入号码", "0105101380", "010510138a0", "0105101380a1"}) {
    SCOPED_TRACE(number);
    desktop_.messages.clear();
    // Moves the focus away, so that finding it in the number box afterwards shows that the refusal
    // put it there.
    Pane()->setFocus();
    Number()->setText(QString::fromUtf8(number));
    Command("ToolButton1")->trigger();
    ASSERT_EQ(desktop_.messages.size(), 1u);
    EXPECT_EQ(desktop_.messages[0].caption, "输入错误");
    EXPECT_EQ(desktop_.messages[0].text,
              "请正确输入您要查找号码，区号加电话号码（如：010543216789）");
    EXPECT_EQ(desktop_.messages[0].icon, BoxIcon::Error);
    EXPECT_EQ(desktop_.messages[0].buttons, BoxButtons::Ok);
    EXPECT_EQ(QApplication::focusWidget(), Number());
    EXPECT_EQ(Number()->selectedText(), Number()->text());
    EXPECT_EQ(Pane()->toPlainText(), "kept");
    EXPECT_EQ(Precision(), "当前搜索精度：低");
    // The refused run must not leave the command disabled, or the user could not try again.
    EXPECT_TRUE(Command("ToolButton1")->isEnabled());
  }
}

TEST_F(WindowTest, FindsAPlaceInTheShippedTable) {
  window_ = std::make_unique<LookupWindow>();
  // FormCreate copies the whole table, in order.
  const PhoneIndex& rows = *window_->Session().Rows();
  ASSERT_EQ(rows.Count(), PhoneTable().size());
  EXPECT_EQ(rows.Row(0), PhoneTable().front());
  EXPECT_EQ(rows.Row(rows.Count() - 1), PhoneTable().back());
  Run(QStringLiteral("01051013800"));
  EXPECT_TRUE(desktop_.messages.empty());
  // Each lookup opens with a blank line and the number line, even in an empty pane.
  EXPECT_TRUE(Pane()->toPlainText().startsWith("\n" + kNumberLine + "01051013800\n"));
  EXPECT_TRUE(Pane()->toPlainText().contains("\n北京铁路通信\n"));
  EXPECT_EQ(Precision(), "当前搜索精度：高");
  EXPECT_EQ(window_->LastLookupFound(), 1);
  EXPECT_TRUE(Command("ToolButton1")->isEnabled());
}

TEST_F(WindowTest, AppendsEachLookupToThePane) {
  Open();
  Run(QStringLiteral("0105101380a"));  // the last character is not tested
  EXPECT_EQ(Precision(), "当前搜索精度：高");

  // Without automatic precision, one pass at 6 reports both rows.
  Command("N10")->trigger();
  EXPECT_FALSE(Command("N10")->isChecked());
  Run(QStringLiteral("01051013800"));
  EXPECT_EQ(Precision(), "当前搜索精度：低");
  // Two rows were reported, yet the value is 1: it says whether something was found, not how many
  // rows.
  EXPECT_EQ(window_->LastLookupFound(), 1);

  Command("N10")->trigger();
  Run(QStringLiteral("99999999999"));
  // A failed lookup ends at the low precision, although automatic adjustment is on again.
  EXPECT_EQ(Precision(), "当前搜索精度：低");
  EXPECT_EQ(window_->LastLookupFound(), 0);
  EXPECT_TRUE(Command("ToolButton1")->isEnabled());

  // Three blocks in the order they were run. The same number gives one place in the first and two
  // in the second, because only the first lookup could raise the precision.
  EXPECT_EQ(Pane()->toPlainText(), "\n" + kNumberLine + "0105101380a\n北京铁路通信\n" + "\n" +
                                       kNumberLine + "01051013800\n北京铁路通信\n北京昌平南口\n" +
                                       "\n" + kNumberLine +
                                       "99999999999\n没有找到99999999999的记录。\n");
}

TEST_F(WindowTest, StartsResultsOnTheLineAfterTypedText) {
  Open();
  Pane()->setPlainText(QStringLiteral("note"));
  Run(QStringLiteral("01051013800"));
  // The first line break ends the typed line, the second is the blank line that opens a result. In
  // an empty pane the first one is left out.
  EXPECT_EQ(Pane()->toPlainText(), "note\n\n" + kNumberLine + "01051013800\n北京铁路通信\n");
}

TEST_F(WindowTest, ClearsThePaneOnlyWhenConfirmed) {
  Open();
  Run(QStringLiteral("01051013800"));
  const QString before = Pane()->toPlainText();
  // Used in order: the first clear is refused, the second is confirmed.
  desktop_.answers = {BoxResult::No, BoxResult::Yes};
  Command("ToolButton9")->trigger();
  EXPECT_EQ(Pane()->toPlainText(), before);
  Command("ToolButton9")->trigger();
  EXPECT_EQ(Pane()->toPlainText(), "");
  ASSERT_EQ(desktop_.messages.size(), 2u);
  EXPECT_EQ(desktop_.messages[0].caption, "Brisalo");
  EXPECT_EQ(desktop_.messages[0].text, "确认清空搜索结果？");
  EXPECT_EQ(desktop_.messages[0].icon, BoxIcon::Question);
  EXPECT_EQ(desktop_.messages[0].buttons, BoxButtons::YesNo);
  // Clearing empties the pane alone; the precision and the number stay from the last lookup.
  EXPECT_EQ(Precision(), "当前搜索精度：高");
  EXPECT_EQ(Number()->text(), "01051013800");
}

TEST_F(WindowTest, SavesThePaneAsCodePage936Lines) {
  Open();
  // An empty pane gives an empty file, replacing what was there once the user agrees.
  PutFile(fs::path(dir_.path().toStdString()) / "Fenlowa.txt", "old");
  desktop_.answers.push_back(BoxResult::Yes);
  fs::path file = Save("Fenlowa.txt");
  EXPECT_EQ(ReadWholeFile(file), "");
  EXPECT_EQ(desktop_.messages.size(), 1u);

  Run(QStringLiteral("01051013800"));
  Run(QStringLiteral("99999999999"));
  file = Save("out.txt");
  // The pane's line breaks are written as CR LF, and the text in code page 936. The whole pane is
  // saved, including the blank line before the first result.
  EXPECT_EQ(ReadWholeFile(file),
            Cp936("\r\n您所查的号码是：01051013800\r\n北京铁路通信\r\n"
                  "\r\n您所查的号码是：99999999999\r\n没有找到99999999999的记录。\r\n"));

  // Cancelling writes nothing; the dialog proposes the last confirmed name.
  Command("N6")->trigger();
  // The third dialog found no queued file and so was cancelled.
  ASSERT_EQ(desktop_.dialogs.size(), 3u);
  EXPECT_TRUE(desktop_.dialogs[0].save);
  EXPECT_EQ(desktop_.dialogs[0].filter, TextFileFilter());
  EXPECT_EQ(desktop_.dialogs[0].proposedName, "Fenlowa.txt");
  EXPECT_EQ(desktop_.dialogs[2].proposedName, QString::fromStdString(file.string()));
  // The folder holds Fenlowa.txt and out.txt and nothing else, so the saves left no temporary file
  // behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 2);
}

TEST_F(WindowTest, FailedSaveShowsTheErrorAndKeepsTheOldFile) {
  Open();
  Run(QStringLiteral("01051013800"));
  const QString pane = Pane()->toPlainText();

  // The folder named missing does not exist, so the file cannot be created. There is nothing to
  // replace, hence one error and no question.
  Save("missing/out.txt");
  ASSERT_EQ(desktop_.messages.size(), 1u);
  EXPECT_EQ(desktop_.messages[0].caption, "Brisalo - Fenlowa");
  EXPECT_EQ(desktop_.messages[0].icon, BoxIcon::Error);
  EXPECT_TRUE(desktop_.messages[0].text.contains("missing/out.txt"));

  // A file size limit makes the write fail part way, even for a privileged user.
  const fs::path old = fs::path(dir_.path().toStdString()) / "old.txt";
  PutFile(old, "precious");
  desktop_.answers.push_back(BoxResult::Yes);  // to replacing it
  {
    // The pane's text is longer than 16 bytes, so the write starts and then fails. The block ends
    // the limit before the checks that follow.
    const FileSizeLimit limit(16);
    Save("old.txt");
  }
  // The error for the missing folder, the question about replacing, and the error for the broken
  // write.
  ASSERT_EQ(desktop_.messages.size(), 3u);
  EXPECT_EQ(desktop_.messages[2].icon, BoxIcon::Error);
  // The old text survives a write that failed part way, so a save must not empty the file before
  // the new contents are complete.
  EXPECT_EQ(ReadWholeFile(old), "precious");
  EXPECT_EQ(Pane()->toPlainText(), pane);
  EXPECT_EQ(std::distance(fs::directory_iterator(old.parent_path()), fs::directory_iterator()), 1);
}

TEST_F(WindowTest, ShowsUnencodableCharactersAsQuestionMarks) {
  Open();
  Number()->clear();
  QTest::keyClicks(Number(), QStringLiteral("0105"));
  // The character is a surrogate pair, two QChars in one event, yet it must show as a single
  // question mark.
  QKeyEvent emoji(QEvent::KeyPress, 0, Qt::NoModifier, QStringLiteral("\U0001F600"));
  QApplication::sendEvent(Number(), &emoji);
  EXPECT_EQ(Number()->text(), "0105?");
  QTest::keyClicks(Number(), QStringLiteral("1013800"));
  // 4 + 1 + 7 characters, just the 12 the box allows; the question mark in the fifth place is what
  // makes the lookup refuse it.
  EXPECT_EQ(Number()->text(), "0105?1013800");
  // A number that fails the shape test as shown.
  Command("ToolButton1")->trigger();
  EXPECT_EQ(desktop_.messages.size(), 1u);
}

TEST_F(WindowTest, EnterInTheNumberBoxRunsTheLookup) {
  Open();
  Number()->setText(QStringLiteral("01051013800"));
  QTest::keyClick(Number(), Qt::Key_Return);
  EXPECT_EQ(Pane()->toPlainText(), "\n" + kNumberLine + "01051013800\n北京铁路通信\n");
  QTest::keyClick(Number(), Qt::Key_Enter);  // the keypad's Enter too
  EXPECT_EQ(Pane()->toPlainText().count(kNumberLine), 2);

  // Nothing while Run is disabled.
  Command("ToolButton1")->setEnabled(false);
  // A disabled Run must also be silent: no result is added and no message appears.
  QTest::keyClick(Number(), Qt::Key_Return);
  EXPECT_EQ(Pane()->toPlainText().count(kNumberLine), 2);
  EXPECT_TRUE(desktop_.messages.empty());
}

TEST_F(WindowTest, RunComesBackAfterAFailedLookup) {
  Open();
  // The pane is empty, so closing asks nothing. The window object lives on in window_, which lets
  // the test run a lookup without rows.
  window_->close();  // FormClose releases the rows
  EXPECT_EQ(window_->Session().Rows(), nullptr);
  Run(QStringLiteral("01051013800"));
  ASSERT_EQ(desktop_.messages.size(), 1u);
  EXPECT_EQ(desktop_.messages[0].caption, "Brisalo - Fenlowa");
  // Run is enabled again on the way out of a failed lookup too, not just after a result.
  EXPECT_TRUE(Command("ToolButton1")->isEnabled());
}

TEST_F(WindowTest, ExitEndsTheLoopWithoutClosingTheWindow) {
  Open();
  window_->show();
  // Fires once exec() below has started the event loop, since there is no loop to end before that.
  QTimer::singleShot(0, [this] { Command("N11")->trigger(); });
  // Ends the loop with 1 if the command does not, so the test fails after five seconds instead of
  // hanging.
  QTimer::singleShot(5000, [] { QCoreApplication::exit(1); });
  EXPECT_EQ(QApplication::exec(), 0);
  // Closing releases the rows, so rows still held show that the window was not closed on the way
  // out.
  EXPECT_NE(window_->Session().Rows(), nullptr);
}

TEST_F(WindowTest, KeysReachTheToolBarCommandsAndShowInTheTips) {
  Open();
  window_->show();
  QApplication::setActiveWindow(window_.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  EXPECT_EQ(Command("ToolButton1")->toolTip(), "运行项目 (F5, Ctrl+R)");
  EXPECT_EQ(Command("ToolButton9")->toolTip(), "清空搜索数据 (Ctrl+Shift+Del)");
  EXPECT_EQ(Command("ToolButton4")->toolTip(), "将结果导出至文件 (Ctrl+S)");
  // The keys are added to the tool tip alone; the status tip keeps the bare hint.
  EXPECT_EQ(Command("ToolButton1")->statusTip(), "运行项目");

  // From the number box, where the keys are typed.
  Number()->setText(QStringLiteral("01051013800"));
  // The number box has the focus, and must let the command keys through instead of using them
  // itself.
  QTest::keyClick(Number(), Qt::Key_F5);
  EXPECT_EQ(Pane()->toPlainText().count(kNumberLine), 1);
  QTest::keyClick(Number(), Qt::Key_R, Qt::ControlModifier);
  EXPECT_EQ(Pane()->toPlainText().count(kNumberLine), 2);
  QTest::keyClick(Number(), Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(desktop_.dialogs.size(), 1u);
  desktop_.answers.push_back(BoxResult::Yes);
  // The box must not take this as an editing key: the pane is cleared, and the number is still
  // there below.
  QTest::keyClick(Number(), Qt::Key_Delete, Qt::ControlModifier | Qt::ShiftModifier);
  ASSERT_EQ(desktop_.messages.size(), 1u);
  EXPECT_EQ(desktop_.messages[0].text, "确认清空搜索结果？");
  EXPECT_EQ(Pane()->toPlainText(), "");
  EXPECT_EQ(Number()->text(), "01051013800");
}

TEST_F(WindowTest, TheNumberIsSelectedAfterALookupAndTheStartingTextOnAClick) {
  Open();
  window_->show();
  QApplication::setActiveWindow(window_.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  // A click into the starting text takes it whole, so typing replaces it.
  Pane()->setFocus();
  // With a box 38 high, 19 is the middle, so the click lands in the text.
  QTest::mouseClick(Number(), Qt::LeftButton, {}, QPoint(40, 19));
  EXPECT_EQ(Number()->selectedText(), "在此输入号码");
  QTest::keyClicks(Number(), "01051013800");
  EXPECT_EQ(Number()->text(), "01051013800");
  // A click into a number of one's own keeps the caret where it falls.
  QTest::mouseClick(Number(), Qt::LeftButton, {}, QPoint(40, 19));
  EXPECT_FALSE(Number()->hasSelectedText());

  Command("ToolButton1")->trigger();
  EXPECT_EQ(QApplication::focusWidget(), Number());
  EXPECT_EQ(Number()->selectedText(), "01051013800");
  // The number is still selected after the lookup, so typing replaces it instead of adding to it.
  QTest::keyClicks(Number(), "0105102");
  EXPECT_EQ(Number()->text(), "0105102");
}

TEST_F(WindowTest, APastedNumberIsCleanedBeforeTheLimitTypedInputIsNot) {
  Open();
  Number()->setFocus();
  Number()->selectAll();
  QApplication::clipboard()->setText(QStringLiteral("+86 138-1234-5678"));
  QTest::keyClick(Number(), Qt::Key_V, Qt::ControlModifier);
  // The country code and the separators go first. Cut at 12 characters before cleaning, the text
  // would have lost its last digits.
  EXPECT_EQ(Number()->text(), "13812345678");
  Number()->selectAll();
  QApplication::clipboard()->setText(QStringLiteral("（010）6552.9988 转 123"));
  QTest::keyClick(Number(), Qt::Key_Insert, Qt::ShiftModifier);
  EXPECT_EQ(Number()->text(), "01065529988转");  // cleaned, then cut at 12 characters
  Number()->clear();
  QTest::keyClicks(Number(), "138-1234");
  // Typed separators stay visible while the user is still typing.
  EXPECT_EQ(Number()->text(), "138-1234");
}

// A fixed-line number written with its country code, spaces or full-width digits is
// cleaned whole, typed or pasted, and only then held to the box's 12 characters.
TEST_F(WindowTest, AFixedLineNumberIsCleanedBeforeTheLimit) {
  Open();
  // Four spellings of 01051013800. With 0086 or +86 the area code is written 10, and cleaning has
  // to put its leading 0 back.
  for (const QString& written :
       {QStringLiteral("0086 10 5101 3800"), QStringLiteral("+86 10 5101 3800"),
        QStringLiteral("(010) 5101 3800"), QStringLiteral("０１０５１０１３８００")}) {
    SCOPED_TRACE(written.toStdString());
    for (const bool pasted : {false, true}) {
      Number()->setFocus();
      // The new text replaces the number left by the round before.
      Number()->selectAll();
      if (pasted) {
        QApplication::clipboard()->setText(written);
        QTest::keyClick(Number(), Qt::Key_V, Qt::ControlModifier);
      } else {
        for (const QChar c : written) {  // as an input method delivers each character
          QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
          QApplication::sendEvent(Number(), &press);
        }
      }
      // The box is checked after the run, because typed separators can stay in it until then. The
      // longest spelling has 17 characters, so the box must accept more than 12 while it is being
      // typed.
      Command("ToolButton1")->trigger();
      EXPECT_TRUE(desktop_.messages.empty());
      EXPECT_TRUE(window_->LastLookupFound());
      EXPECT_EQ(Number()->text(), "01051013800");
    }
  }
}

// A save replaces an existing file only on a Yes, except the file saved last; closing
// with lines not saved since asks.
TEST_F(WindowTest, AsksBeforeReplacingAFileOrLeavingUnsavedLines) {
  Open();
  window_->show();
  Run(QStringLiteral("01051013800"));
  // The lookup left lines that are not saved, and no answer is queued, so the question stops the
  // close and the window stays open.
  EXPECT_FALSE(window_->close());
  ASSERT_EQ(desktop_.messages.size(), 1u);
  EXPECT_EQ(desktop_.messages[0].text, "列表尚未保存。仍要退出吗？");
  EXPECT_NE(desktop_.messages[0].buttons, BoxButtons::Ok);
  EXPECT_TRUE(window_->isVisible());

  const fs::path other = fs::path(dir_.path().toStdString()) / "other.txt";
  PutFile(other, "keep");
  // The dialog gets its file, but the question about replacing gets no Yes, so the old contents
  // stay.
  Save("other.txt");
  ASSERT_EQ(desktop_.messages.size(), 2u);
  EXPECT_EQ(desktop_.messages[1].text,
            "“" + QString::fromStdString(other.string()) + "”已存在。要替换它吗？");
  // No is the default button, so pressing Enter without reading does not overwrite the file.
  EXPECT_EQ(desktop_.messages[1].buttons, BoxButtons::YesNoDefaultNo);
  EXPECT_EQ(ReadWholeFile(other), "keep");
  desktop_.answers.push_back(BoxResult::Yes);
  Save("other.txt");
  EXPECT_NE(ReadWholeFile(other), "keep");
  Save("other.txt");  // saved last: no question
  // One question on closing and two on replacing; the save over the file just written added none.
  EXPECT_EQ(desktop_.messages.size(), 3u);
  EXPECT_TRUE(window_->close());  // saved: closes at once
  EXPECT_EQ(desktop_.messages.size(), 3u);
}

TEST_F(WindowTest, AnOstmerePageThatCannotOpenShowsItsAddress) {
  Open();
  // Makes the desktop report that the page could not be opened. The message then has to give the
  // address, so the user can still reach the page by hand.
  desktop_.opens = false;
  Command("net1")->trigger();
  ASSERT_EQ(desktop_.messages.size(), 1u);
  EXPECT_EQ(desktop_.messages[0].caption, "Brisalo");
  EXPECT_TRUE(desktop_.messages[0].text.endsWith(QString::fromStdString(OstmereUrl())));
}

TEST_F(WindowTest, OpensTheOstmerePageWithoutAsking) {
  Open();
  Command("net1")->trigger();
  EXPECT_TRUE(desktop_.messages.empty());
  // The address goes to the desktop exactly once.
  ASSERT_EQ(desktop_.urls.size(), 1u);
  EXPECT_EQ(desktop_.urls[0], QUrl(QString::fromStdString(OstmereUrl())));
}

}  // namespace
}  // namespace brisalo
