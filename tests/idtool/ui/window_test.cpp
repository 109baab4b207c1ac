/*
 * Drives a whole KadrimoWindow by its named actions, menu items, keys, clipboard and drops, and
 * checks the list, status bar, boxes, dialogs and written files. The fixture gives each test a new
 * window, a new temporary folder and a fake desktop. Tests queue file names and answers on that
 * desktop before a command runs, then read back the dialogs and messages it recorded. The usual
 * path is bytes put in a file, imported into the list, run by ToolButton1 and saved by N6. The
 * order matters, because a save is refused while rows are unrun. Entries are stored as code page
 * 936 bytes, while the list shows Unicode text, so tests check whichever side they are about.
 */
#include "idtool/ui/kadrimowindow.h"

#include "fixtures.h"

#include "idtool/ui/entryview.h"

#include "platform/files.h"
#include "platform/qt/codec.h"
#include "support/commandtable.h"
#include "support/cp936.h"
#include "support/fakedesktop.h"
#include "support/guitest.h"
#include "support/modeltester.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QScrollBar>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace brisalo {
namespace {

namespace fs = std::filesystem;
using testing::Cp936;
using testing::EnsureApplication;
using testing::FakeDesktop;
using testing::FileSizeLimit;
using testing::Fixture;
using testing::MenuTexts;
using testing::PutFile;

// Types text the way an input method delivers it, outside the keys QTest knows.
void Type(QWidget* editor, const QString& text) {
  // Key code 0 leaves the text as the event's whole content, so a character without a key of its
  // own can be sent. A character above U+FFFF goes as both its UTF-16 units in one event. Delivery
  // is synchronous, so the editor's text can be checked as soon as this returns.
  QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, text);
  QApplication::sendEvent(editor, &press);
}

// Return commits the edit on the next turn of the event loop.
void Commit(QWidget* editor) {
  // The closed editor is deleted later by a DeferredDelete event, which processEvents alone does
  // not deliver here. Sending those events by hand makes the old line edit disappear, so a caller
  // that loops over rows and looks up a QLineEdit with findChild gets the new row's editor and not
  // the last one.
  QTest::keyClick(editor, Qt::Key_Return);
  QApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class KadrimoWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The application object has to exist before any widget is built, so this comes before the
    // window. The watched model comes last because it takes the model from the window's list.
    EnsureApplication();
    SetApplicationTitle(QStringLiteral("Brisalo - Kadrimo"));
    ASSERT_TRUE(dir_.isValid());
    window_ = std::make_unique<KadrimoWindow>();
    model_ = std::make_unique<testing::WatchedModel>(List()->model());
  }

  template <class T>
  T* Child(const char* name) {
    // The check does not stop the test, since an ASSERT can be used only in functions that return
    // void. A wrong name is therefore reported with its text first, and the null pointer is then
    // returned to the caller.
    T* child = window_->findChild<T*>(QLatin1String(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
  }
  QAction* Command(const char* name) { return Child<QAction>(name); }
  QTableView* List() { return Child<QTableView>("ListView1"); }
  // Reads the display text, which is Unicode and is shortened for very long entries. Tests that
  // care about the stored bytes read Session().Entries().Cell instead.
  QString Shown(int row, int column) {
    return List()->model()->index(row, column).data().toString();
  }
  // An empty name gives the test folder itself, which the import failure test uses as a path that
  // is not a file.
  fs::path Path(const char* name) { return fs::path(dir_.path().toStdString()) / name; }

  // Answers the next file dialog with a file of the test folder and runs the command.
  void WithFile(const char* command, const fs::path& file) {
    // The name must be queued before the trigger, as the dialog opens and is answered within that
    // call. A command triggered with nothing queued sees its dialog cancelled, and a command that
    // refuses before its dialog leaves the name unused.
    desktop_.files.push_back(QString::fromStdString(file.string()));
    Command(command)->trigger();
  }
  // Each call overwrites the same in.txt and opens one dialog, so tests that count or index the
  // desktop's dialogs must include one for every import.
  void Import(const std::string& bytes) {
    PutFile(Path("in.txt"), bytes);
    WithFile("N13", Path("in.txt"));
  }
  QStringList MenuItems(const char* menu) { return MenuTexts(Child<QMenu>(menu)); }

  // Members are destroyed in reverse order, so the watched model goes first, then the window, then
  // the folder, and the fake desktop last. The window can thus still reach its desktop while it is
  // being torn down.
  FakeDesktop desktop_;
  QTemporaryDir dir_;
  std::unique_ptr<KadrimoWindow> window_;
  std::unique_ptr<testing::WatchedModel> model_;  // goes before the window
};

// A row with three fields names no handler: these are the five display options and N15. Two names
// with the same handler, such as ToolButton3 and N13, are still separate actions with their own
// captions and hints.
TEST_F(KadrimoWindowTest, EachButtonAndMenuItemHasItsOwnActionAndTheDesignedHandler) {
  testing::ExpectCommands(
      window_.get(),
      {
          {"ToolButton5", "新建条目", "新建一条身份证查询", &KadrimoWindow::NewEntry},
          {"ToolButton9", "清空记录", "清空搜索数据", &KadrimoWindow::ClearEntries},
          {"ToolButton3", "", "从文件导入数据", &KadrimoWindow::ImportFile},
          {"ToolButton4", "保存文件", "将结果导出至文件", &KadrimoWindow::SaveResults},
          {"ToolButton1", "运行项目", "运行项目", &KadrimoWindow::RunChecks},
          {"ToolButton2", "反馈", "反馈系统", &StartFeedback},
          {"ToolButton12", "关于软件", "关于软件", &ShowAbout},
          {"N13", "打开(&O)...", "", &KadrimoWindow::ImportFile},
          {"N6", "另存为(&A)...", "", &KadrimoWindow::SaveResults},
          {"NXlsx", "导出为 Excel 工作簿(&E)...", "", &KadrimoWindow::SaveWorkbook},
          {"N11", "退出(&X)", "", &KadrimoWindow::Exit},
          {"N10", "显示归属地信息", ""},
          {"N20", "显示生日信息", ""},
          {"N9", "显示性别信息", ""},
          {"n4", "显示18位身份证号码", ""},
          {"N16", "显示效验结果", ""},
          {"N15", "帮助主题", ""},
          {"N24", "广告合作...", "", &MailAdvertising},
          {"N23", "联系我们...", "", &MailContact},
          {"N22", "官方网站...", "", &VisitWebSite},
          {"N7", "关于(&A)...", "", &ShowAbout},
      });

  // Twins run the one command: each Import asks for a file to open, each Save for one to
  // save to (the list is run, so Save goes on to its dialog).
  for (const char* name : {"ToolButton3", "N13", "ToolButton4", "N6"}) Command(name)->trigger();
  // No file was queued, so the four dialogs are cancelled and nothing is imported. The list stays
  // empty, which counts as having no unrun rows, and that is why both saves reach their dialog
  // without a warning.
  ASSERT_EQ(desktop_.dialogs.size(), 4u);
  EXPECT_FALSE(desktop_.dialogs[0].save);
  EXPECT_FALSE(desktop_.dialogs[1].save);
  EXPECT_TRUE(desktop_.dialogs[2].save);
  EXPECT_TRUE(desktop_.dialogs[3].save);
  EXPECT_TRUE(desktop_.messages.empty());

  // Ctrl+O reaches the menu item, now that no tool button carries it.
  window_->show();
  // Shortcuts are matched against the active window, so the key is sent only once the window is
  // known to be active. Otherwise the key press could pass without running the action.
  QApplication::setActiveWindow(window_.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  QTest::keyClick(window_.get(), Qt::Key_O, Qt::ControlModifier);
  ASSERT_EQ(desktop_.dialogs.size(), 5u);
  EXPECT_FALSE(desktop_.dialogs[4].save);
}

TEST_F(KadrimoWindowTest, HasTheDesignedControls) {
  EXPECT_EQ(window_->objectName(), "Form1");
  EXPECT_EQ(window_->windowTitle(), "Kadrimo 2.06");
  EXPECT_EQ(window_->font().pixelSize(), 12);

  QStringList menus;
  for (QAction* action : Child<QMenuBar>("MainMenu1")->actions()) menus << action->text();
  EXPECT_EQ(menus, QStringList({"文件(&F)", "选项(&O)", "帮助(&H)"}));
  EXPECT_EQ(MenuItems("N1"), QStringList({"打开(&O)...", "另存为(&A)...",
                                          "导出为 Excel 工作簿(&E)...", "-", "退出(&X)"}));
  EXPECT_EQ(Command("N13")->shortcut(), QKeySequence(QStringLiteral("Ctrl+O")));
  EXPECT_EQ(MenuItems("N2"),
            QStringList({"显示归属地信息", "显示生日信息", "显示性别信息", "显示18位身份证号码",
                         "显示效验结果", "-", "按历年区划补全归属地", "-", "导出时隐藏部分号码"}));
  // This option starts off while the five display options start on, so a plain run uses the 2005
  // table, as the region history test confirms after switching the option off again.
  EXPECT_TRUE(Command("RegionHistory")->isCheckable());
  EXPECT_FALSE(Command("RegionHistory")->isChecked());
  QStringList optionNames;
  // The first five actions are those before the first separator, so the history and masking items
  // are left out of this loop. The names collected here follow the menu's order and tie each
  // caption checked above to its object name.
  for (QAction* option : Child<QMenu>("N2")->actions().mid(0, 5)) {
    optionNames << option->objectName();
    EXPECT_TRUE(option->isCheckable() && option->isChecked() && option->isEnabled());
  }
  EXPECT_EQ(optionNames, QStringList({"N10", "N20", "N9", "n4", "N16"}));

  // Tool bar, left to right.
  QStringList buttons;
  // The button widget carries the same object name as its action. Child tells the two apart by
  // type, so Command("ToolButton5") finds the action even though a button of that name exists.
  for (QAction* action : Child<QToolBar>("ToolBar1")->actions())
    buttons << Child<QToolBar>("ToolBar1")->widgetForAction(action)->objectName();
  EXPECT_EQ(buttons, QStringList({"ToolButton5", "ToolButton9", "ToolButton3", "ToolButton4",
                                  "ToolButton1", "ToolButton2", "ToolButton12"}));

  QStringList captions;
  for (int i = 0; i < List()->model()->columnCount(); ++i)
    captions << List()->model()->headerData(i, Qt::Horizontal).toString();
  EXPECT_EQ(captions,
            QStringList({"原身份证号码", "归属地", "生日", "性别", "18位身份证号码", "效验"}));
  EXPECT_FALSE(List()->verticalHeader()->isVisible());
  EXPECT_EQ(List()->verticalHeader()->sectionResizeMode(0), QHeaderView::Fixed);
  EXPECT_FALSE(List()->showGrid());
  EXPECT_EQ(Child<QStatusBar>("StatusBar1")->height(), 19);
}

TEST_F(KadrimoWindowTest, ColumnsShareTheWidthOnEveryResize) {
  window_->show();
  // Where the share is too narrow for whole numbers ending in "X", the sex
  // column gives the 18-character column what it can spare; the other
  // columns always keep the equal share.
  const std::pair<int, bool> widths[] = {{901, true}, {1200, true}, {664, false}, {300, false}};
  // The flag tells whether the sex column and the 18-character column are each expected to have
  // the plain sixth. At the narrow widths the first must be smaller and the second larger, but
  // their sum has to stay two sixths so that the other columns do not move.
  for (const auto& [width, equal] : widths) {
    window_->resize(width, 500);
    QApplication::processEvents();
    const QHeaderView* header = List()->horizontalHeader();
    const int inner = List()->viewport()->width();
    for (const int i : {1, 2, 5}) EXPECT_EQ(header->sectionSize(i), inner / 6) << width;
    if (equal) {
      EXPECT_EQ(header->sectionSize(3), inner / 6) << width;
      EXPECT_EQ(header->sectionSize(4), inner / 6);
    } else {
      EXPECT_LT(header->sectionSize(3), inner / 6) << width;
      EXPECT_GT(header->sectionSize(4), inner / 6);
      EXPECT_EQ(header->sectionSize(3) + header->sectionSize(4), 2 * (inner / 6));
    }
    // The first column takes what the integer division leaves over. With an inner width of 901 the
    // share is 150, columns 1 to 5 use 750 together and column 0 gets 151. Without that remainder
    // the header would end short of the viewport's edge.
    EXPECT_EQ(header->length(), inner);
  }
}

TEST_F(KadrimoWindowTest, WholeNumbersWithTheScrollBarShown) {
  std::string rows;
  // Sixty rows are more than the list can show at its default height, so a vertical scroll bar
  // appears and narrows the viewport. The columns then have to fit their text into less width than
  // in an almost empty list.
  for (int i = 0; i < 60; ++i) rows += "11010119900307123X\r\n";
  Import(rows);
  Command("ToolButton1")->trigger();
  window_->show();
  QApplication::processEvents();
  auto* list = static_cast<EntryListView*>(List());
  // The scroll bar may appear some turns of the event loop after the window is shown. The second
  // processEvents then lets the columns settle at the narrowed viewport before the widths are
  // measured.
  ASSERT_TRUE(QTest::qWaitFor([&] { return list->verticalScrollBar()->isVisible(); }, 2000));
  QApplication::processEvents();
  EXPECT_FALSE(list->IsCut(list->model()->index(0, 0)));
  EXPECT_FALSE(list->IsCut(list->model()->index(0, 4)));
  EXPECT_FALSE(list->IsCut(list->model()->index(0, 3)));  // "男" still whole
  EXPECT_EQ(list->horizontalHeader()->length(), list->viewport()->width());
}

TEST_F(KadrimoWindowTest, DraggedColumnWidthsLastUntilTheNextResize) {
  window_->show();
  QApplication::processEvents();
  QHeaderView* header = List()->horizontalHeader();
  // A first column of 500 pushes the total past the viewport, hence the horizontal scroll bar. The
  // width is kept until the window is resized, when the equal shares are laid out again and the
  // dragged width is dropped.
  header->resizeSection(0, 500);  // as a drag on the header does
  QApplication::processEvents();
  EXPECT_TRUE(QTest::qWaitFor([&] { return List()->horizontalScrollBar()->isVisible(); }, 2000));
  EXPECT_EQ(header->sectionSize(0), 500);
  window_->resize(700, 500);
  QApplication::processEvents();
  EXPECT_EQ(header->sectionSize(1), List()->viewport()->width() / 6);
  EXPECT_EQ(header->length(), List()->viewport()->width());
}

TEST_F(KadrimoWindowTest, WholeNumbersAtTheDefaultSizeAndReasonsAsTips) {
  Import("110101199003071234\r\n440104198812314448\r\n11999919900230001x\r\n");
  // This adds a fourth row that still holds the placeholder text. It is not a number, so the run
  // gives it N/A, which fits its column, while the placeholder itself is too long for the first
  // one.
  Command("ToolButton5")->trigger();
  Command("ToolButton1")->trigger();
  window_->show();
  QApplication::processEvents();
  auto* list = static_cast<EntryListView*>(List());
  for (int row = 0; row < 3; ++row) {
    EXPECT_FALSE(list->IsCut(list->model()->index(row, 0))) << row;
    EXPECT_FALSE(list->IsCut(list->model()->index(row, 4))) << row;
  }
  EXPECT_TRUE(list->IsCut(list->model()->index(3, 0)));  // the placeholder: shown whole as a tip
  EXPECT_FALSE(list->IsCut(list->model()->index(3, 4)));

  auto tip = [&](int row, int column) {
    return list->model()->index(row, column).data(Qt::ToolTipRole).toString();
  };
  // The first 17 digits, weighted as in the 18-digit number standard, add up to 174. 174 mod 11 is
  // 9, which stands for check digit 3, so the final 4 is reported. For row 2 the sum is 374, the
  // remainder 0 and the expected digit 1. That row also has a day that does not exist, so its tip
  // gives both reasons on separate lines.
  EXPECT_EQ(tip(0, 5), "校验码应为 3，实为 4。");
  EXPECT_EQ(tip(2, 5), "出生日期 19900230 不成立：2 月没有 30 日。\n校验码应为 1，实为 x。");
  // An unknown code still yields a region from its first two digits, so the tip has to say that
  // the cell rests on 11 alone. A known code, as in row 0, gets the code, its name and its years.
  EXPECT_EQ(tip(2, 1),
            "地址码未见于 1981 年以来的区划代码表\n"
            "区划代码 119999 不在代码表中，归属地只按前两位 11 得出。");
  EXPECT_EQ(tip(0, 1), "110101 北京市东城区 1981–");
  EXPECT_EQ(tip(0, 0), "");
}

TEST_F(KadrimoWindowTest, RegionHistoryOptionCompletesTheCellsThatSaveWrites) {
  // One entry for each way the history option changes a cell: a district that the 2005 table gives
  // only as 北京市市辖区, a Taiwan residence permit, and a foreigner's permanent residence number. In
  // the last, 11 gives the place of acceptance and 398 the nationality. With the option off, the
  // last two give N/A.
  Import("110118199003070027\r\n830000199001010020\r\n911398199012310021\r\n");
  Command("RegionHistory")->trigger();
  Command("ToolButton1")->trigger();
  EXPECT_EQ(Shown(0, 1), "北京市密云区");
  EXPECT_EQ(Shown(1, 1), "台湾居民居住证");
  EXPECT_EQ(Shown(2, 1), "外国人永久居留身份证：受理地 北京市，国籍 哈萨克斯坦（398）");
  EXPECT_EQ(List()->model()->index(1, 1).data(Qt::ToolTipRole).toString(),
            "港澳台居民居住证（台湾）");
  WithFile("N6", Path("out.txt"));
  // The expected file is built from the cells on display, six to a line with commas between them
  // and CR LF at the end. The test thereby ties the saved bytes to what the user sees instead of
  // to a second list of literals.
  QString shown;
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 6; ++column)
      shown += Shown(row, column) + (column < 5 ? "," : "\r\n");
  }
  EXPECT_EQ(ReadWholeFile(Path("out.txt")), ToCp936(shown));

  // Off again: the next run gives the 2005 table's cells.
  Command("RegionHistory")->trigger();
  Command("ToolButton1")->trigger();
  EXPECT_EQ(Shown(0, 1), "北京市市辖区");
  EXPECT_EQ(Shown(1, 1), "N/A");
  EXPECT_EQ(Shown(2, 1), "N/A");
}

TEST_F(KadrimoWindowTest, RunEndsWithASummary) {
  // The literals join into one entry per line. The first is valid. The second has a correct check
  // digit, since its sum is 140, the remainder 8 and the digit 4, so only its 30 February makes it
  // invalid. The third is no number at all and counts as N/A.
  Import(
      "11010119900101001"
      "5\r\n11010119900230001"
      "4\r\nabc\r\n");
  Command("ToolButton1")->trigger();
  QStatusBar* status = Child<QStatusBar>("StatusBar1");
  const QString summary = "运行完毕：共 3 条，有效 1 条，无效 1 条，N/A 1 条";
  EXPECT_EQ(status->currentMessage(), summary);
  EXPECT_TRUE(desktop_.messages.empty());
  // The pointer leaving a button keeps it; the next hint replaces it.
  QStatusTipEvent leave{QString()};
  QApplication::sendEvent(window_.get(), &leave);
  EXPECT_EQ(status->currentMessage(), summary);
  // A passing hint shows over it and the summary comes back; added rows end it.
  QStatusTipEvent hint(QStringLiteral("运行项目"));
  QApplication::sendEvent(window_.get(), &hint);
  EXPECT_EQ(status->currentMessage(), "运行项目");
  QApplication::sendEvent(window_.get(), &leave);
  EXPECT_EQ(status->currentMessage(), summary);
  // A new row makes the counts stale, so the summary is dropped for good: the hint and leave that
  // follow end with an empty bar and not with the old text.
  Command("ToolButton5")->trigger();
  EXPECT_EQ(status->currentMessage(), "");
  QApplication::sendEvent(window_.get(), &hint);
  QApplication::sendEvent(window_.get(), &leave);
  EXPECT_EQ(status->currentMessage(), "");

  // Counted from the verdicts, whatever the cells show.
  Import("11010519491231002X\r\n11010549123100x\r\n");
  Command("N16")->trigger();  // validity off
  Command("ToolButton1")->trigger();
  EXPECT_TRUE(desktop_.messages.empty());
  // Six rows are three from the first import, the placeholder row and two new ones. The numbers
  // ending in 0015 and 002X are valid, and the 30 February is invalid. abc, the placeholder and
  // the 15-character entry ending in x are N/A. The validity column was switched off before this
  // run, so the counts cannot come from the cells.
  EXPECT_EQ(status->currentMessage(), "运行完毕：共 6 条，有效 2 条，无效 1 条，N/A 3 条");
}

TEST_F(KadrimoWindowTest, CopyPasteAndDropGoThroughTheList) {
  Import("320102198001010016\r\nabc\r\n110101199001010015\r\n");
  Command("ToolButton1")->trigger();
  window_->show();
  QItemSelectionModel* selection = List()->selectionModel();
  // Row 2 is selected before row 0 on purpose. The copied text must follow the order of the list
  // and not that of the selection, with tabs between the cells and a line feed after each row. The
  // unselected abc in between must be left out.
  selection->select(List()->model()->index(2, 0),
                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
  selection->select(List()->model()->index(0, 0),
                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
  QTest::keyClick(List(), Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(),
            "320102198001010016\t江苏省南京市玄武区\t19800101\t男\t320102198001010016\ttrue\n"
            "110101199001010015\t北京市市辖区东城区\t19900101\t男\t110101199001010015\ttrue\n");

  // One line becomes one row; lines become rows as an import makes them.
  QApplication::clipboard()->setText("110101199001010015");
  QTest::keyClick(List(), Qt::Key_V, Qt::ControlModifier);
  ASSERT_EQ(List()->model()->rowCount(), 4);
  EXPECT_EQ(Shown(3, 0), "110101199001010015");
  // HasUnrunRows is a flag and not a count: it is 1 after this one row and still 1 after the three
  // pasted next.
  EXPECT_EQ(window_->HasUnrunRows(), 1);
  QApplication::clipboard()->setText("1\r\n\r\n埇\n");
  QTest::keyClick(List(), Qt::Key_V, Qt::ControlModifier);
  // The text gives three rows on top of four. The blank line in the middle becomes an empty entry,
  // but the final line feed only ends the last line and adds no row.
  ASSERT_EQ(List()->model()->rowCount(), 7);
  EXPECT_EQ(Shown(5, 0), "");
  EXPECT_EQ(Shown(6, 0), "埇");
  EXPECT_EQ(window_->HasUnrunRows(), 1);

  // A dropped file is imported; one that cannot be read shows the import's error.
  PutFile(Path("drop.txt"), "a\rb");
  // The dropped file separates its two lines with a lone carriage return, which must end a line as
  // CR LF does. That gives rows 7 and 8, and b is in the last one.
  auto* model = List()->model();
  QMimeData dropped;
  dropped.setUrls({QUrl::fromLocalFile(QString::fromStdString(Path("drop.txt").string()))});
  // A file may be dropped as a copy but not as a move.
  EXPECT_FALSE(model->canDropMimeData(&dropped, Qt::MoveAction, -1, -1, {}));
  EXPECT_TRUE(model->dropMimeData(&dropped, Qt::CopyAction, -1, -1, {}));
  ASSERT_EQ(model->rowCount(), 9);
  EXPECT_EQ(Shown(8, 0), "b");
  dropped.setUrls({QUrl::fromLocalFile(QString::fromStdString(Path("gone.txt").string()))});
  model->dropMimeData(&dropped, Qt::CopyAction, -1, -1, {});
  ASSERT_EQ(desktop_.messages.size(), 1u);
  EXPECT_TRUE(desktop_.messages[0].text.startsWith("无法打开文件“"));
  EXPECT_EQ(model->rowCount(), 9);
}

TEST_F(KadrimoWindowTest, KeysReachTheToolBarCommandsAndShowInTheTips) {
  struct KeyCase {
    const char* button;
    QString tip;
    std::vector<QKeyCombination> keys;
  };
  const KeyCase cases[] = {
      {"ToolButton5", "新建一条身份证查询 (Ctrl+N, Ins)", {Qt::CTRL | Qt::Key_N, Qt::Key_Insert}},
      {"ToolButton9", "清空搜索数据 (Ctrl+Shift+Del)", {Qt::CTRL | Qt::SHIFT | Qt::Key_Delete}},
      {"ToolButton3", "从文件导入数据 (Ctrl+O)", {Qt::CTRL | Qt::Key_O}},
      {"ToolButton4", "将结果导出至文件 (Ctrl+S)", {Qt::CTRL | Qt::Key_S}},
      {"ToolButton1", "运行项目 (F5, Ctrl+R)", {Qt::Key_F5, Qt::CTRL | Qt::Key_R}},
  };
  window_->show();
  QApplication::setActiveWindow(window_.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  // The keys are sent to the list with the focus on it, so the test also shows that the list does
  // not swallow the window's command keys.
  List()->setFocus();
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.button);
    EXPECT_EQ(Command(c.button)->toolTip(), c.tip);
    // The status tip is the tool tip without the keys in brackets. "运行项目 (F5, Ctrl+R)" is cut at "
    // (" and leaves "运行项目".
    EXPECT_EQ(Command(c.button)->statusTip(), c.tip.left(c.tip.indexOf(" (")));
  }
  // Each key runs its command's handler.
  auto press = [&](QKeyCombination key) {
    QTest::keyClick(List(), key.key(), key.keyboardModifiers());
  };
  press(Qt::CTRL | Qt::Key_N);
  press(Qt::Key_Insert);
  EXPECT_EQ(List()->model()->rowCount(), 2);
  EXPECT_EQ(window_->HasUnrunRows(), 1);
  // The two new rows are unrun, so Ctrl+S gives a warning and opens no dialog. After F5 the same
  // key gets as far as the dialog, which is why the dialog count starts at 1 only then.
  press(Qt::CTRL | Qt::Key_S);  // unrun rows: Save refuses
  ASSERT_EQ(desktop_.messages.size(), 1u);
  press(Qt::Key_F5);
  EXPECT_EQ(window_->HasUnrunRows(), 0);
  EXPECT_EQ(Shown(0, 1), "N/A");
  press(Qt::CTRL | Qt::Key_S);
  ASSERT_EQ(desktop_.dialogs.size(), 1u);
  EXPECT_TRUE(desktop_.dialogs[0].save);
  press(Qt::CTRL | Qt::Key_O);
  ASSERT_EQ(desktop_.dialogs.size(), 2u);
  EXPECT_FALSE(desktop_.dialogs[1].save);
  press(Qt::CTRL | Qt::Key_Insert);  // not a command key: nothing happens
  Command("ToolButton5")->trigger();
  press(Qt::CTRL | Qt::Key_R);
  EXPECT_EQ(Shown(2, 1), "N/A");
  press(Qt::CTRL | Qt::SHIFT | Qt::Key_Delete);
  EXPECT_EQ(List()->model()->rowCount(), 0);
  EXPECT_EQ(desktop_.messages.size(), 1u);  // Clear asks nothing
}

TEST_F(KadrimoWindowTest, DeleteRemovesSelectedRowsAndCtrlZTakesBackOneStep) {
  Import("110101199001010015\r\nabc\r\n320102198001010016\r\nxyz\r\n");
  Command("ToolButton1")->trigger();
  window_->show();
  QApplication::setActiveWindow(window_.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  List()->setFocus();
  QItemSelectionModel* selection = List()->selectionModel();
  auto select = [&](int row) {
    selection->select(List()->model()->index(row, 0),
                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
  };
  auto entries = [&] {
    QStringList shown;
    for (int row = 0; row < List()->model()->rowCount(); ++row) shown << Shown(row, 0);
    return shown;
  };

  // Delete removes the selected rows; results stay fresh, so the flag stays 0.
  select(1);
  select(3);
  QTest::keyClick(List(), Qt::Key_Delete);
  EXPECT_EQ(entries(), QStringList({"110101199001010015", "320102198001010016"}));
  EXPECT_EQ(window_->HasUnrunRows(), 0);
  // The row that moved up must bring its results with it. Taking the step back likewise restores
  // the removed rows with theirs, as the N/A checked after Ctrl+Z shows, so no new run is needed.
  EXPECT_EQ(Shown(1, 1), "江苏省南京市玄武区");
  QTest::keyClick(List(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(entries(), QStringList({"110101199001010015", "abc", "320102198001010016", "xyz"}));
  EXPECT_EQ(Shown(1, 1), "N/A");
  EXPECT_EQ(window_->HasUnrunRows(), 0);
  // One level: a second Ctrl+Z has nothing left to take back.
  QTest::keyClick(List(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(List()->model()->rowCount(), 4);

  // Clear, taken back with its flag.
  Command("ToolButton5")->trigger();
  // The new row makes five rows and sets the flag. Clear resets both, and Ctrl+Z must return the
  // flag together with the rows, since a restored unrun row without it could be saved with empty
  // results.
  ASSERT_EQ(window_->HasUnrunRows(), 1);
  Command("ToolButton9")->trigger();
  EXPECT_EQ(List()->model()->rowCount(), 0);
  EXPECT_EQ(window_->HasUnrunRows(), 0);
  QTest::keyClick(List(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(List()->model()->rowCount(), 5);
  EXPECT_EQ(window_->HasUnrunRows(), 1);

  // An import, a paste and a drop are each taken back with the flag as it was.
  Command("ToolButton1")->trigger();
  // The run just before set the flag to 0, so the import raises it to 1 and the step back must
  // lower it again. This Ctrl+Z goes to the window and not to the list, and must work there as
  // well.
  Import("1\r\n2\r\n");
  EXPECT_EQ(window_->HasUnrunRows(), 1);
  QTest::keyClick(window_.get(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(List()->model()->rowCount(), 5);
  EXPECT_EQ(window_->HasUnrunRows(), 0);
  QApplication::clipboard()->setText("3");
  QTest::keyClick(List(), Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(List()->model()->rowCount(), 6);
  QTest::keyClick(List(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(List()->model()->rowCount(), 5);
  PutFile(Path("drop.txt"), "a\nb\n");
  QMimeData dropped;
  dropped.setUrls({QUrl::fromLocalFile(QString::fromStdString(Path("drop.txt").string()))});
  List()->model()->dropMimeData(&dropped, Qt::CopyAction, -1, -1, {});
  EXPECT_EQ(List()->model()->rowCount(), 7);
  QTest::keyClick(List(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(List()->model()->rowCount(), 5);
  EXPECT_EQ(window_->HasUnrunRows(), 0);

  // In a cell editor, Delete and Ctrl+Z belong to its text.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // New entry's editor
  // The editor left by New entry was deleted just above, so the QLineEdit found after F2 is the
  // one for row 0.
  List()->setCurrentIndex(List()->model()->index(0, 0));
  QTest::keyClick(List(), Qt::Key_F2);
  auto* editor = List()->findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  editor->setCursorPosition(0);
  // With the cursor at the start, Delete takes the first character, and Ctrl+Z is the line edit's
  // own undo. The row count checked at the end shows that neither key reached the list's commands.
  QTest::keyClick(editor, Qt::Key_Delete);
  EXPECT_EQ(editor->text(), "10101199001010015");
  QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(editor->text(), "110101199001010015");
  EXPECT_EQ(List()->model()->rowCount(), 5);
  EXPECT_TRUE(desktop_.messages.empty());
}

TEST_F(KadrimoWindowTest, DoubleClickEditsTheEntryCell) {
  Command("ToolButton5")->trigger();
  Command("ToolButton1")->trigger();  // takes New entry's editor
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  window_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  // visualRect gives viewport coordinates, so the mouse events go to the viewport and not to the
  // list widget. The window has to be exposed first for the cell to have its real place.
  const QRect cell = List()->visualRect(List()->model()->index(0, 0));
  QTest::mousePress(List()->viewport(), Qt::LeftButton, {}, cell.center());
  QTest::mouseRelease(List()->viewport(), Qt::LeftButton, {}, cell.center());
  QTest::mouseDClick(List()->viewport(), Qt::LeftButton, {}, cell.center());
  auto* editor = List()->findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  EXPECT_TRUE(editor->isVisible());
  EXPECT_EQ(editor->text(), "单击此处输入需要查询的身份证号码");
}

TEST_F(KadrimoWindowTest, NewRunAndClearThroughTheCommands) {
  Command("ToolButton5")->trigger();
  Command("ToolButton5")->trigger();
  // Two unrun rows still give 1, because this is a flag.
  EXPECT_EQ(window_->HasUnrunRows(), 1);
  ASSERT_EQ(List()->model()->rowCount(), 2);
  EXPECT_EQ(Shown(1, 0), "单击此处输入需要查询的身份证号码");
  EXPECT_EQ(Shown(1, 1), "");

  Command("N20")->trigger();  // birth date off for the next run
  Command("ToolButton1")->trigger();
  EXPECT_EQ(window_->HasUnrunRows(), 0);
  // An entry that is not a number gets N/A in all five result columns, also in the birth date
  // column that was just switched off. A hidden column is left empty only for an entry that yields
  // results, as the second run shows for row 0.
  for (int column = 1; column < 6; ++column) EXPECT_EQ(Shown(0, column), "N/A");

  // An edited entry loses the results of its old text and is unrun again.
  ASSERT_TRUE(List()->model()->setData(List()->model()->index(0, 0), "320102198001010016"));
  // Only the edited row loses its results. The check on row 1 that follows guards against clearing
  // the whole list.
  for (int column = 1; column < 6; ++column) EXPECT_EQ(Shown(0, column), "");
  EXPECT_EQ(Shown(1, 2), "N/A");
  EXPECT_EQ(window_->HasUnrunRows(), 1);
  Command("ToolButton1")->trigger();
  EXPECT_EQ(Shown(0, 1), "江苏省南京市玄武区");
  EXPECT_EQ(Shown(0, 2), "");
  EXPECT_EQ(Shown(0, 3), "男");
  EXPECT_FALSE(List()->model()->flags(List()->model()->index(0, 1)) & Qt::ItemIsEditable);

  Command("ToolButton9")->trigger();
  EXPECT_EQ(List()->model()->rowCount(), 0);
  EXPECT_EQ(window_->HasUnrunRows(), 0);
  EXPECT_TRUE(desktop_.messages.empty());
}

TEST_F(KadrimoWindowTest, NoEntryStopsTheRunOrSave) {
  // The bad entry stands between two good ones, so the test shows that the run goes on past it.
  // Fourteen digits come before its x, which is therefore reported as position 15, counted from
  // one.
  Import("320102198001010016\r\n11010580010101x\r\n11010519491231002X\r\n");
  Command("ToolButton1")->trigger();
  EXPECT_TRUE(desktop_.messages.empty());
  EXPECT_EQ(Shown(0, 5), "true");
  for (int column = 1; column < 6; ++column) EXPECT_EQ(Shown(1, column), "N/A");
  // A capital X typed by the user is kept in the 18-character column. A number completed from 15
  // digits gets a small x instead, as the expected text in the conversion test below shows.
  EXPECT_EQ(Shown(2, 4), "11010519491231002X");
  EXPECT_EQ(Shown(2, 5), "true");
  auto tip = [&](int row, int column) {
    return List()->model()->index(row, column).data(Qt::ToolTipRole).toString();
  };
  EXPECT_EQ(tip(1, 5), "第 15 位“x”不是数字，未作处理。");
  EXPECT_EQ(tip(2, 5), "");

  WithFile("N6", Path("out.txt"));
  EXPECT_TRUE(desktop_.messages.empty());
  EXPECT_EQ(ReadWholeFile(Path("out.txt")),
            Cp936("320102198001010016,江苏省南京市玄武区,19800101,男,320102198001010016,true\r\n"
                  "11010580010101x,N/A,N/A,N/A,N/A,N/A\r\n"
                  "11010519491231002X,北京市市辖区朝阳区,19491231,女,11010519491231002X,true\r\n"));
}

TEST_F(KadrimoWindowTest, EditAfterRunMakesSaveAskForARun) {
  Import("320102198001010016\r\n110105491231002\r\n");
  Command("ToolButton1")->trigger();
  // Setting the same text is no change, so the results and the flag stay. Only the different text
  // in the next call makes the row unrun.
  List()->model()->setData(List()->model()->index(1, 0), "110105491231002");  // the same text
  EXPECT_EQ(window_->HasUnrunRows(), 0);
  EXPECT_EQ(Shown(1, 5), "true");
  List()->model()->setData(List()->model()->index(1, 0), "320102198001010017");
  EXPECT_EQ(window_->HasUnrunRows(), 1);
  WithFile("N6", Path("out.txt"));
  ASSERT_EQ(desktop_.messages.size(), 1u);
  EXPECT_EQ(desktop_.messages[0].text, "结果栏中有未运行的项目，请先运行项目再导出结果。");
  // The one recorded dialog is the import's. The save stopped at its warning, so the file queued
  // for it was never asked for and out.txt does not exist.
  EXPECT_TRUE(desktop_.dialogs.size() == 1u && desktop_.dialogs[0].save == false);
  EXPECT_FALSE(fs::exists(Path("out.txt")));
}

// Text typed into a row and not yet committed with Enter is taken before every
// command, as Enter would take it.
TEST_F(KadrimoWindowTest, EveryCommandTakesTheTypedTextFirst) {
  window_->show();
  // The commands cover a run, both saves, both imports, New entry and a menu item that does not
  // touch the list at all. The saves are refused because the row is unrun, but they must take the
  // typed text before they refuse.
  for (const char* command :
       {"ToolButton1", "ToolButton4", "N6", "ToolButton3", "N13", "ToolButton5", "N22"}) {
    SCOPED_TRACE(command);
    Command("ToolButton9")->trigger();
    Command("ToolButton5")->trigger();  // opens the new row's editor
    const QModelIndex cell = List()->model()->index(0, 0);
    auto* editor = qobject_cast<QLineEdit*>(List()->indexWidget(cell));
    // setText changes only the editor, so nothing is stored until the command commits it. The
    // entry is then checked through the session, and the closed editor is deleted by hand so that
    // indexWidget can confirm that none is left open.
    ASSERT_NE(editor, nullptr);
    editor->setText(QStringLiteral("11010519491231002X"));
    Command(command)->trigger();
    EXPECT_EQ(window_->Session().Entries().Cell(0, EntryList::kEntry), "11010519491231002X");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(List()->indexWidget(cell), nullptr);
  }
  // Run without Enter runs the typed number.
  Command("ToolButton9")->trigger();
  Command("ToolButton5")->trigger();
  List()->setCurrentIndex(List()->model()->index(0, 0));
  qobject_cast<QLineEdit*>(List()->indexWidget(List()->model()->index(0, 0)))
      ->setText(QStringLiteral("320102198001010016"));
  Command("ToolButton1")->trigger();
  EXPECT_EQ(Shown(0, 1), "江苏省南京市玄武区");
  EXPECT_EQ(window_->HasUnrunRows(), 0);
  // Clear takes the text too, then removes the row.
  Command("ToolButton5")->trigger();
  // Row 0 still holds the number from the step before, so the new row is row 1.
  List()->setCurrentIndex(List()->model()->index(1, 0));
  qobject_cast<QLineEdit*>(List()->indexWidget(List()->model()->index(1, 0)))
      ->setText(QStringLiteral("1"));
  Command("ToolButton9")->trigger();
  EXPECT_EQ(List()->model()->rowCount(), 0);
}

// Import takes UTF-8 and UTF-16 files, with or without a mark for UTF-8, and
// converts them to the code page; a code page 936 file is read as it stands.
TEST_F(KadrimoWindowTest, ImportConvertsUtf8AndUtf16Files) {
  const QString lines = QStringLiteral("11010519491231002X\r\n北京 埇\r\n110105491231002\r\n");
  auto utf16 = [&](bool bigEndian) {
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (const QChar c : lines) {
      // Splits each UTF-16 unit into its two bytes: the digit 1, U+0031, becomes 00 31 in big
      // endian and 31 00 in little endian. The braces build a string of exactly two characters, so
      // a zero byte is kept and does not end the text.
      const char high = static_cast<char>(c.unicode() >> 8), low = static_cast<char>(c.unicode());
      bytes += bigEndian ? std::string{high, low} : std::string{low, high};
    }
    return bytes;
  };
  const std::string utf8 = lines.toStdString();
  const std::pair<const char*, std::string> files[] = {
      {"UTF-8 with a mark", "\xEF\xBB\xBF" + utf8},
      {"UTF-8 without a mark", utf8},
      {"UTF-16 LE", utf16(false)},
      {"UTF-16 BE", utf16(true)},
      {"code page 936", ToCp936(lines)},
  };
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    Command("ToolButton9")->trigger();
    Import(bytes);
    ASSERT_EQ(List()->model()->rowCount(), 3);
    EXPECT_EQ(window_->Session().Entries().Cell(0, EntryList::kEntry), "11010519491231002X");
    // The stored bytes must be the same for all five encodings, which is what makes the run and
    // the saved file below independent of how the input was written.
    EXPECT_EQ(window_->Session().Entries().Cell(1, EntryList::kEntry), Cp936("北京 埇"));
    EXPECT_EQ(window_->Session().Entries().Cell(2, EntryList::kEntry), "110105491231002");
    Command("ToolButton1")->trigger();
    EXPECT_EQ(Shown(0, 5), "true");
    WithFile("N6", Path("out.txt"));
    // The 15-digit entry is completed by putting 19 after the first six digits, giving
    // 11010519491231002. Its weighted sum is 167, the remainder mod 11 is 2, and that stands for
    // x. Saving to the same file in each round raises no question, because it is the one saved
    // last.
    EXPECT_EQ(ReadWholeFile(Path("out.txt")),
              Cp936("11010519491231002X,北京市市辖区朝阳区,19491231,女,11010519491231002X,true\r\n"
                    "北京 埇,N/A,N/A,N/A,N/A,N/A\r\n"
                    "110105491231002,北京市市辖区朝阳区,19491231,女,11010519491231002x,true\r\n"));
  }
  EXPECT_TRUE(desktop_.messages.empty());
  // A dropped file goes the same way.
  PutFile(Path("drop.txt"), utf16(false));
  QMimeData dropped;
  dropped.setUrls({QUrl::fromLocalFile(QString::fromStdString(Path("drop.txt").string()))});
  EXPECT_TRUE(List()->model()->dropMimeData(&dropped, Qt::CopyAction, -1, -1, {}));
  // The three rows of the last round are still in the list, so the second line of the dropped file
  // is row 4.
  EXPECT_EQ(window_->Session().Entries().Cell(4, EntryList::kEntry), Cp936("北京 埇"));
}

TEST_F(KadrimoWindowTest, ImportRunSaveWritesTheExpectedBytes) {
  Import(Fixture("import.txt"));
  EXPECT_EQ(List()->model()->rowCount(), 8);
  EXPECT_EQ(window_->HasUnrunRows(), 1);
  // The filter is a run of caption and pattern pairs separated by bars, with text files first, so
  // tables are offered but are not the first choice.
  EXPECT_EQ(desktop_.dialogs.at(0).filter,
            "文本文档(*.txt)|*.txt|所有文件|*.*|"
            "表格文件(*.xlsx;*.xls;*.ods;*.csv;*.tsv)|*.xlsx;*.xls;*.ods;*.csv;*.tsv");
  EXPECT_FALSE(desktop_.dialogs.at(0).save);
  EXPECT_EQ(desktop_.dialogs.at(0).proposedName, "");

  Command("ToolButton1")->trigger();
  EXPECT_EQ(Shown(6, 1), "安徽省宿州市埇桥区");
  WithFile("N6", Path("out.txt"));
  EXPECT_TRUE(desktop_.messages.empty());
  EXPECT_EQ(ReadWholeFile(Path("out.txt")), Fixture("expected-export.txt"));
}

TEST_F(KadrimoWindowTest, RoundTripOfMoreThanOneWriteChunkIsByteExact) {
  // The added line end closes the fixture's last line. Without it that line would run into the
  // first line of the next copy and give one wrong entry.
  const std::string lines = Fixture("import.txt") + "\r\n";
  const std::string exported = Fixture("expected-export.txt");
  // The division rounds down and the 1 is added to make up for it, so the output is always longer
  // than two chunks. With an export of 300 bytes and a chunk of 1000, 2000 / 300 gives 6, and 7
  // copies make 2100 bytes.
  const std::size_t copies = 2 * EntryList::kExportChunk / exported.size() + 1;
  std::string many, expected;
  for (std::size_t i = 0; i < copies; ++i) {
    many += lines;
    expected += exported;
  }
  Import(many);
  Command("ToolButton1")->trigger();
  WithFile("N6", Path("out.txt"));
  EXPECT_TRUE(desktop_.messages.empty());
  EXPECT_EQ(ReadWholeFile(Path("out.txt")), expected);
}

TEST_F(KadrimoWindowTest, SaveRefusesUnrunRowsAndProposesTheLastName) {
  Command("ToolButton5")->trigger();
  Command("N6")->trigger();
  ASSERT_EQ(desktop_.messages.size(), 1u);
  EXPECT_EQ(desktop_.messages[0].caption, "Brisalo");
  EXPECT_EQ(desktop_.messages[0].text, "结果栏中有未运行的项目，请先运行项目再导出结果。");
  EXPECT_EQ(desktop_.messages[0].icon, BoxIcon::Warning);
  // The warning comes before any dialog, so the user is not asked for a name that would then be
  // refused.
  EXPECT_TRUE(desktop_.dialogs.empty());

  Command("ToolButton1")->trigger();
  WithFile("N6", Path("first.txt"));
  // An empty list has nothing unrun, so it may be saved and writes an empty file. The second
  // dialog proposes the full path of the last save, where the first had only the default name.
  Command("ToolButton9")->trigger();
  WithFile("N6", Path("first.txt"));
  ASSERT_EQ(desktop_.dialogs.size(), 2u);
  EXPECT_TRUE(desktop_.dialogs[0].save);
  EXPECT_EQ(desktop_.dialogs[0].proposedName, "Kadrimo.txt");
  EXPECT_EQ(desktop_.dialogs[1].proposedName, QString::fromStdString(Path("first.txt").string()));
  EXPECT_EQ(ReadWholeFile(Path("first.txt")), "");  // replaced without a question
  Command("N6")->trigger();                         // cancelled: nothing written
  EXPECT_EQ(desktop_.messages.size(), 1u);
}

TEST_F(KadrimoWindowTest, FailedWriteShowsTheErrorAndKeepsTheOldFile) {
  PutFile(Path("old.txt"), "old contents\r\n");
  // Each placeholder row saves as 54 bytes: 32 for its sixteen characters, 20 for five ",N/A" and
  // 2 for the line end. Fifty rows come to 2700 bytes, far past the limit of 100, so the write
  // must fail part way.
  for (int i = 0; i < 50; ++i) Command("ToolButton5")->trigger();
  Command("ToolButton1")->trigger();
  desktop_.answers.push_back(BoxResult::Yes);  // to replacing it
  {
    // The limit holds only inside this block and is lifted before the checks. The old contents
    // must survive although the replacement was confirmed, so a failed write may not have touched
    // the file in place.
    const FileSizeLimit limit(100);
    WithFile("N6", Path("old.txt"));
  }

  ASSERT_EQ(desktop_.messages.size(), 2u);
  EXPECT_TRUE(desktop_.messages[1].text.startsWith(
      "无法创建文件“" + QString::fromStdString(Path("old.txt").string()) + "”。"))
      << desktop_.messages[1].text.toStdString();
  EXPECT_EQ(ReadWholeFile(Path("old.txt")), "old contents\r\n");
}

TEST_F(KadrimoWindowTest, ImportFailureAddsNothing) {
  // One row that has been run leaves the flag at 0, so the checks below would notice a failed,
  // cancelled or empty import that added a row or raised the flag.
  Command("ToolButton5")->trigger();
  Command("ToolButton1")->trigger();
  WithFile("N13", Path("missing.txt"));
  WithFile("N13", Path(""));  // the folder itself
  ASSERT_EQ(desktop_.messages.size(), 2u);
  EXPECT_EQ(desktop_.messages[0].text, "无法打开文件“" +
                                           QString::fromStdString(Path("missing.txt").string()) +
                                           "”。找不到该文件或文件夹。");
  EXPECT_EQ(List()->model()->rowCount(), 1);
  EXPECT_EQ(window_->HasUnrunRows(), 0);
  Command("N13")->trigger();  // cancelled
  // An empty file has no lines, so it adds no row, not even an empty one, and leaves the flag
  // alone.
  Import("");
  EXPECT_EQ(List()->model()->rowCount(), 1);
  EXPECT_EQ(window_->HasUnrunRows(), 0);
}

TEST_F(KadrimoWindowTest, KeysMoveByRowsAndF2EditsTheEntry) {
  Import("1\r\n2\r\n3\r\n");
  // Starting in column 3 shows that the list moves by rows: Right stays where it is, and End goes
  // to the last row's first cell and not to the last column.
  List()->setCurrentIndex(List()->model()->index(1, 3));
  QTest::keyClick(List(), Qt::Key_Right);
  EXPECT_EQ(List()->currentIndex(), List()->model()->index(1, 3));
  QTest::keyClick(List(), Qt::Key_End);
  EXPECT_EQ(List()->currentIndex(), List()->model()->index(2, 0));
  QTest::keyClick(List(), Qt::Key_Home, Qt::ControlModifier);
  EXPECT_EQ(List()->currentIndex(), List()->model()->index(0, 0));
  QTest::keyClick(List(), Qt::Key_End, Qt::ControlModifier);
  QTest::keyClick(List(), Qt::Key_F2);
  auto* editor = List()->viewport()->findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  editor->setText("4");
  Commit(editor);
  EXPECT_EQ(window_->Session().Entries().Cell(2, EntryList::kEntry), "4");
}

// New entry leaves the keyboard in the new row: its editor open, the placeholder
// selected, so typing replaces it. F2 edits the current row from anywhere in the window.
TEST_F(KadrimoWindowTest, NewEntryOpensTheNewRowsEditorAndF2EditsTheCurrentRow) {
  Import("110101199001010015\r\n");
  window_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  QTest::keyClick(window_.get(), Qt::Key_N, Qt::ControlModifier);
  ASSERT_EQ(List()->model()->rowCount(), 2);
  EXPECT_EQ(List()->currentIndex(), List()->model()->index(1, 0));
  auto* editor = qobject_cast<QLineEdit*>(List()->indexWidget(List()->model()->index(1, 0)));
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->selectedText(), "单击此处输入需要查询的身份证号码");
  // The keys go to whichever widget has the focus and not to the editor directly, so this fails if
  // the new row's editor is open but not focused.
  QTest::keyClicks(QApplication::focusWidget(), "320102198001010016");
  Commit(editor);
  EXPECT_EQ(window_->Session().Entries().Cell(1, EntryList::kEntry), "320102198001010016");

  // F2 with the focus away from the list still edits the current row.
  List()->setCurrentIndex(List()->model()->index(0, 0));
  List()->clearFocus();
  QTest::keyClick(window_.get(), Qt::Key_F2);
  editor = qobject_cast<QLineEdit*>(List()->indexWidget(List()->model()->index(0, 0)));
  ASSERT_NE(editor, nullptr);
  // The single 4 must replace the whole entry, which shows that F2 selects the text just as New
  // entry does.
  QTest::keyClicks(QApplication::focusWidget(), "4");
  Commit(editor);
  EXPECT_EQ(window_->Session().Entries().Cell(0, EntryList::kEntry), "4");
}

// A save replaces an existing file only on a Yes, No the default; the file this
// window saved last is replaced without a question, and so is a new one.
TEST_F(KadrimoWindowTest, SaveAsksBeforeReplacingAFileItDidNotSaveLast) {
  Import("110101199001010015\r\n");
  Command("ToolButton1")->trigger();
  const QString input = QString::fromStdString(Path("in.txt").string());
  // No answer is queued, so the box falls back to No and the file is kept. The save dialog then
  // opens once more, finds no file queued and is cancelled. With the import's dialog that makes
  // three.
  WithFile("N6", Path("in.txt"));  // a misclick on the input list: No
  ASSERT_EQ(desktop_.messages.size(), 1u);
  EXPECT_EQ(desktop_.messages[0].caption, "Brisalo");
  EXPECT_EQ(desktop_.messages[0].text, "“" + input + "”已存在。要替换它吗？");
  EXPECT_EQ(desktop_.messages[0].buttons, BoxButtons::YesNoDefaultNo);
  EXPECT_EQ(ReadWholeFile(Path("in.txt")), "110101199001010015\r\n");
  EXPECT_EQ(desktop_.dialogs.size(), 3u);  // No shows the dialog again

  desktop_.answers.push_back(BoxResult::Yes);
  WithFile("ToolButton4", Path("in.txt"));
  EXPECT_EQ(desktop_.messages.size(), 2u);
  EXPECT_NE(ReadWholeFile(Path("in.txt")).find(",true\r\n"), std::string::npos);
  WithFile("ToolButton4", Path("in.txt"));  // saved last: no question
  WithFile("ToolButton4", Path("new.txt"));
  EXPECT_EQ(desktop_.messages.size(), 2u);
  EXPECT_TRUE(fs::exists(Path("new.txt")));
  // The save to new.txt took over as the last one, so in.txt is asked about again. With no answer
  // queued this save is declined.
  WithFile("ToolButton4", Path("in.txt"));  // no longer the last one saved
  EXPECT_EQ(desktop_.messages.size(), 3u);
  // The workbook export asks the same.
  WithFile("NXlsx", Path("new.txt"));
  // new.txt is the file Save wrote last, yet the workbook export still asks: that exemption does
  // not carry over from the text save to the export.
  ASSERT_EQ(desktop_.messages.size(), 4u);
  EXPECT_EQ(desktop_.messages[3].text,
            "“" + QString::fromStdString(Path("new.txt").string()) + "”已存在。要替换它吗？");
}

// Leaving with rows added, edited or run since the last save asks; No keeps the window.
TEST_F(KadrimoWindowTest, ClosingWithUnsavedRowsAsks) {
  window_->show();
  EXPECT_TRUE(window_->close());  // empty: at once
  EXPECT_TRUE(desktop_.messages.empty());
  // Closing hid the window, so it is shown again before the refused close, after which it must
  // still be visible.
  window_->show();
  Import("110101199001010015\r\n");
  // With no answer queued the question counts as No, and the close is refused. The same question
  // must come from the menu's exit command.
  EXPECT_FALSE(window_->close());
  ASSERT_EQ(desktop_.messages.size(), 1u);
  EXPECT_EQ(desktop_.messages[0].text, "列表尚未保存。仍要退出吗？");
  EXPECT_NE(desktop_.messages[0].buttons, BoxButtons::Ok);
  EXPECT_TRUE(window_->isVisible());
  Command("N11")->trigger();  // 退出 asks as well
  EXPECT_EQ(desktop_.messages.size(), 2u);

  Command("ToolButton1")->trigger();
  WithFile("N6", Path("out.txt"));
  EXPECT_EQ(desktop_.messages.size(), 2u);
  // An edit after the save is work to lose again; Yes leaves.
  List()->model()->setData(List()->model()->index(0, 0), "320102198001010016");
  desktop_.answers.push_back(BoxResult::Yes);
  EXPECT_TRUE(window_->close());
  EXPECT_EQ(desktop_.messages.size(), 3u);
}

// The status bar tells a finished save from a stopped one, and an edit ends the
// run summary it makes stale.
TEST_F(KadrimoWindowTest, StatusBarTellsTheSaveAndDropsAStaleSummary) {
  Import("110101199001010015\r\n320102198001010016\r\n");
  Command("ToolButton1")->trigger();
  EXPECT_TRUE(window_->statusBar()->currentMessage().startsWith("运行完毕"));
  List()->model()->setData(List()->model()->index(0, 0), "110101199001010023");
  EXPECT_EQ(window_->statusBar()->currentMessage(), "");
  // The edit left a row unrun, so a new run is needed before the save can go through. The status
  // text then counts the saved rows.
  Command("ToolButton1")->trigger();
  WithFile("N6", Path("out.txt"));
  EXPECT_EQ(window_->statusBar()->currentMessage(),
            "已保存 2 条到“" + QString::fromStdString(Path("out.txt").string()) + "”。");
}

TEST_F(KadrimoWindowTest, UnchangedEditKeepsTheStoredBytes) {
  // A cut double-byte character, an invalid byte inside, and a line longer than
  // a line box takes by default.
  const std::vector<std::string> entries{"\x81", "11\x81 22", std::string(40000, '7')};
  Import(entries[0] + "\r\n" + entries[1] + "\r\n" + entries[2] + "\r\n");
  window_->show();
  for (int row = 0; row < 3; ++row) {
    const QModelIndex cell = List()->model()->index(row, 0);
    List()->setCurrentIndex(cell);
    List()->edit(cell);
    auto* editor = List()->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    // The editor is committed without a change. Bytes such as a lone 81 do not survive a trip
    // through Unicode and back, so an unchanged edit must leave the stored entry alone and not
    // write the editor's text over it.
    Commit(editor);
    EXPECT_EQ(window_->Session().Entries().Cell(row, EntryList::kEntry), entries[row]) << row;
  }
  // The list shows only the start of a very long entry.
  EXPECT_EQ(List()->model()->index(2, 0).data().toString().size(), 1024);
}

TEST_F(KadrimoWindowTest, TypedEntryIsStoredInCodePage936) {
  Command("ToolButton5")->trigger();
  window_->show();
  const QModelIndex cell = List()->model()->index(0, 0);
  List()->setCurrentIndex(cell);
  List()->edit(cell);
  auto* editor = List()->viewport()->findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  // New entry put the placeholder in the editor, so it is cleared before typing. The second typed
  // character has no code in page 936 and turns into a single question mark, although it arrives
  // as two UTF-16 units.
  editor->clear();
  Type(editor, QStringLiteral("埇"));
  Type(editor, QString::fromUtf8("\xF0\x9F\x98\x80"));
  EXPECT_EQ(editor->text(), "埇?");  // shown the moment it is typed
  Commit(editor);
  EXPECT_EQ(window_->Session().Entries().Cell(0, EntryList::kEntry), Cp936("埇?"));
  EXPECT_EQ(window_->HasUnrunRows(), 1);
}

TEST_F(KadrimoWindowTest, ClosesWhileEditing) {
  Command("ToolButton5")->trigger();
  window_->show();
  List()->edit(List()->model()->index(0, 0));
  // The editor must really be open here, or the destruction that follows would prove nothing.
  ASSERT_NE(List()->viewport()->findChild<QLineEdit*>(), nullptr);
  window_.reset();  // the open editor must not read rows that are gone
}

TEST_F(KadrimoWindowTest, ExitEndsTheMessageLoop) {
  // The timer fires once exec is running, since an exit request made before the loop starts would
  // have no effect. The list is empty, so leaving raises no question. If the command does not end
  // the loop, the second timer ends it after five seconds with code 1 and the test fails instead
  // of hanging.
  QTimer::singleShot(0, window_.get(), [this] { Command("N11")->trigger(); });
  QTimer::singleShot(5000, [] { QCoreApplication::exit(1); });
  EXPECT_EQ(QApplication::exec(), 0);
}

}  // namespace
}  // namespace brisalo
