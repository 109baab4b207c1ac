/*
 * Drives a KadrimoWindow through its named actions, keys and cell editors, then checks the list,
 * status bar, clipboard, dialogs, messages and saved bytes. The usual path is an import that turns
 * the lines of a file into rows, a run that fills the result columns, and a save that exports
 * them. File dialogs and message boxes go to the fake desktop, so a file name has to be queued
 * there before the command that asks for it. The window's Tag ties the steps together: in these
 * tests it is 1 once rows wait for a run and 0 after a run or a clear.
 */
#include "idtool/ui/kadrimowindow.h"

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
using testing::MenuTexts;
using testing::PutFile;

// Reads raw bytes, undecoded, so that exports can be compared down to line ends and double-byte
// characters.
std::string Fixture(const char* name) { return ReadWholeFile(fs::path(BRISALO_FIXTURES) / name); }

// Types text the way an input method delivers it, outside the keys QTest knows.
void Type(QWidget* editor, const QString& text) {
  // Key code 0 leaves just the text for the editor to act on. sendEvent delivers at once, so the
  // editor's text can be checked on the next line.
  QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, text);
  QApplication::sendEvent(editor, &press);
}

// Return commits the edit on the next turn of the event loop.
void Commit(QWidget* editor) {
  // Queues the commit; the stored entry is not yet changed when this call returns.
  QTest::keyClick(editor, Qt::Key_Return);
  QApplication::processEvents();
  // processEvents leaves deferred deletes pending. Without this the closed editor would still be a
  // child of the viewport, and a test that edits several rows could find it instead of the new
  // one. The editor pointer must not be used after this.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Gives each test a fresh window, list and temporary folder, with helpers that find controls by
// object name.
class KadrimoWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureApplication();
    // This title is the caption expected on the conversion error box; the warning about unrun rows
    // has the shorter caption "Brisalo".
    SetApplicationTitle(QStringLiteral("Brisalo - Kadrimo"));
    ASSERT_TRUE(dir_.isValid());
    // Built here and not as a plain member, because a widget needs the application object, which
    // the first line of SetUp provides.
    window_ = std::make_unique<KadrimoWindow>();
    model_ = std::make_unique<testing::WatchedModel>(List()->model());
  }

  // Searches all levels below the window by type and object name. ASSERT_NE needs a function
  // returning void, so a miss is recorded with its name and null goes back to the caller.
  template <class T>
  T* Child(const char* name) {
    T* child = window_->findChild<T*>(QLatin1String(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
  }
  QAction* Command(const char* name) { return Child<QAction>(name); }
  QTableView* List() { return Child<QTableView>("ListView1"); }
  // Gives the display text, which can differ from the stored entry: a very long one is cut. Tests
  // about stored bytes read the tool's entries instead.
  QString Shown(int row, int column) {
    return List()->model()->index(row, column).data().toString();
  }
  // An empty name yields the folder itself, which one test uses as an unreadable file.
  fs::path Path(const char* name) { return fs::path(dir_.path().toStdString()) / name; }

  // Answers the next file dialog with a file of the test folder and runs the command.
  void WithFile(const char* command, const fs::path& file) {
    // Queued first because the dialog is opened and answered while trigger() runs.
    desktop_.files.push_back(QString::fromStdString(file.string()));
    Command(command)->trigger();
  }
  // Rewrites in.txt on each call, but the rows are added to those already in the list: 3 rows and
  // then 301 more make 304.
  void Import(const std::string& bytes) {
    PutFile(Path("in.txt"), bytes);
    WithFile("N13", Path("in.txt"));
  }
  QStringList MenuItems(const char* menu) { return MenuTexts(Child<QMenu>(menu)); }

  // Declared first, so it is in place before the window exists and is destroyed after it.
  FakeDesktop desktop_;
  QTemporaryDir dir_;
  std::unique_ptr<KadrimoWindow> window_;
  std::unique_ptr<testing::WatchedModel> model_;  // goes before the window
};

TEST_F(KadrimoWindowTest, EachButtonAndMenuItemHasItsOwnActionAndTheDesignedHandler) {
  // Each row gives object name, text, status hint and handler name. Twins such as ToolButton3 and
  // N13 name the same handler; an empty last column stands for no named handler.
  testing::ExpectCommands(window_.get(),
                          {
                              {"ToolButton5", "新建条目", "新建一条身份证查询", "ToolButton5Click"},
                              {"ToolButton9", "清空记录", "清空搜索数据", "ToolButton9Click"},
                              {"ToolButton3", "", "从文件导入数据", "ToolButton3Click"},
                              {"ToolButton4", "保存文件", "将结果导出至文件", "ToolButton4Click"},
                              {"ToolButton1", "运行项目", "运行项目", "ToolButton1Click"},
                              {"ToolButton2", "反馈", "反馈系统", "ToolButton2Click"},
                              {"ToolButton12", "关于软件", "关于软件", "N7Click"},
                              {"N13", "打开(&O)...", "", "ToolButton3Click"},
                              {"N6", "另存为(&A)...", "", "ToolButton4Click"},
                              {"N11", "退出(&X)", "", "N11Click"},
                              {"N10", "显示归属地信息", "", ""},
                              {"N20", "显示生日信息", "", ""},
                              {"N9", "显示性别信息", "", ""},
                              {"n4", "显示18位身份证号码", "", ""},
                              {"N16", "显示效验结果", "", ""},
                              {"N15", "帮助主题", "", ""},
                              {"N24", "广告合作...", "", "N24Click"},
                              {"N23", "联系我们...", "", "N23Click"},
                              {"N22", "官方网站...", "", "N22Click"},
                              {"N7", "关于(&A)...", "", "N7Click"},
                          });

  // Twins run the one command: each Import asks for a file to open, each Save for one to
  // save to (the list is run, so Save goes on to its dialog).
  for (const char* name : {"ToolButton3", "N13", "ToolButton4", "N6"}) Command(name)->trigger();
  // No file name was queued, so each dialog is recorded and ends as a cancel, without a message.
  // The order follows the loop: two to open, then two to save.
  ASSERT_EQ(desktop_.dialogs.size(), 4u);
  EXPECT_FALSE(desktop_.dialogs[0].save);
  EXPECT_FALSE(desktop_.dialogs[1].save);
  EXPECT_TRUE(desktop_.dialogs[2].save);
  EXPECT_TRUE(desktop_.dialogs[3].save);
  EXPECT_TRUE(desktop_.messages.empty());

  // Ctrl+O reaches the menu item, now that no tool button carries it.
  window_->show();
  QApplication::setActiveWindow(window_.get());
  // Qt matches a shortcut against the active window, so the key press would be lost if it came
  // before activation.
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
  EXPECT_EQ(MenuItems("N1"), QStringList({"打开(&O)...", "另存为(&A)...", "-", "退出(&X)"}));
  EXPECT_EQ(Command("N13")->shortcut(), QKeySequence(QStringLiteral("Ctrl+O")));
  EXPECT_EQ(MenuItems("N2"), QStringList({"显示归属地信息", "显示生日信息", "显示性别信息",
                                          "显示18位身份证号码", "显示效验结果"}));
  QStringList optionNames;
  for (QAction* option : Child<QMenu>("N2")->actions()) {
    optionNames << option->objectName();
    // All five options start checked, so a first run fills every result column unless a test
    // switches one off.
    EXPECT_TRUE(option->isCheckable() && option->isChecked() && option->isEnabled());
  }
  EXPECT_EQ(optionNames, QStringList({"N10", "N20", "N9", "n4", "N16"}));

  // Tool bar, left to right.
  QStringList buttons;
  // The tool bar lists actions; widgetForAction gives the button made for one. Button and action
  // share an object name, and the type given to findChild tells them apart.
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
  // The vertical header is hidden but still governs row heights; Fixed keeps them from being
  // dragged or fitted to contents.
  EXPECT_EQ(List()->verticalHeader()->sectionResizeMode(0), QHeaderView::Fixed);
  EXPECT_FALSE(List()->showGrid());
  EXPECT_EQ(Child<QStatusBar>("StatusBar1")->height(), 19);
}

TEST_F(KadrimoWindowTest, ColumnsShareTheWidthOnEveryResize) {
  window_->show();
  for (const int width : {664, 901, 300}) {
    window_->resize(width, 500);
    QApplication::processEvents();
    const QHeaderView* header = List()->horizontalHeader();
    // The viewport excludes the frame and any vertical scroll bar, so this is the width the
    // columns really have to share.
    const int inner = List()->viewport()->width();
    EXPECT_EQ(header->sectionSize(1), inner / 6) << width;
    for (int i = 2; i < 6; ++i) EXPECT_EQ(header->sectionSize(i), inner / 6);
    // Column 0 takes what the division leaves over. With 662 pixels inside, columns 1 to 5 get 110
    // each and column 0 gets 112, so the header fills the width exactly.
    EXPECT_EQ(header->length(), inner);
  }
}

TEST_F(KadrimoWindowTest, DraggedColumnWidthsLastUntilTheNextResize) {
  window_->show();
  QApplication::processEvents();
  QHeaderView* header = List()->horizontalHeader();
  // The other columns keep their sixth, so the header becomes wider than the viewport and a
  // horizontal scroll bar is needed.
  header->resizeSection(0, 500);  // as a drag on the header does
  QApplication::processEvents();
  // The view updates its scroll bars in a delayed layout, hence the wait instead of a direct
  // check.
  EXPECT_TRUE(QTest::qWaitFor([&] { return List()->horizontalScrollBar()->isVisible(); }, 2000));
  EXPECT_EQ(header->sectionSize(0), 500);
  // A window resize discards the dragged width and shares the space out again.
  window_->resize(700, 500);
  QApplication::processEvents();
  EXPECT_EQ(header->sectionSize(1), List()->viewport()->width() / 6);
  EXPECT_EQ(header->length(), List()->viewport()->width());
}

TEST_F(KadrimoWindowTest, WholeNumbersAtTheDefaultSizeAndReasonsAsTips) {
  Import("110101199003071234\r\n440104198812314448\r\n11999919900230001x\r\n");
  // Adds the placeholder as row 3 after the three imported rows, before the run, so that it gets
  // results too.
  Command("ToolButton5")->trigger();
  Command("ToolButton1")->trigger();
  window_->show();
  QApplication::processEvents();
  // IsCut belongs to EntryListView, while the lookup returns the base class. Its answer depends on
  // column widths, so the window has been shown and laid out first.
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
  // Weighted by 7 9 10 5 8 4 2 1 6 3 7 9 10 5 8 4 2, the first 17 digits sum to 174. 174 mod 11 is
  // 9, which calls for check digit 3, but the entry ends in 4.
  EXPECT_EQ(tip(0, 5), "校验码应为 3，实为 4。");
  // Two faults in one entry give two lines in one tip. The weighted sum is 374, and 374 mod 11 is
  // 0, which calls for 1.
  EXPECT_EQ(tip(2, 5), "出生日期 19900230 不成立：2 月没有 30 日。\n校验码应为 1，实为 x。");
  EXPECT_EQ(tip(2, 1), "区划代码 119999 不在代码表中，归属地只按前两位 11 得出。");
  EXPECT_EQ(tip(0, 1), "");
  EXPECT_EQ(tip(0, 0), "");
}

TEST_F(KadrimoWindowTest, RunEndsWithASummaryOrTheFailingRowInView) {
  // The second entry has a correct check digit: the sum is 140, 140 mod 11 is 8, which calls for
  // 4. It is invalid by its date alone, 30 February. The third is no ID number and counts as N/A.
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
  QStatusTipEvent hint(QStringLiteral("运行项目"));
  QApplication::sendEvent(window_.get(), &hint);
  EXPECT_EQ(status->currentMessage(), "运行项目");
  // The same empty tip that left the summary standing now clears the line, because a hint is
  // showing.
  QApplication::sendEvent(window_.get(), &leave);
  EXPECT_EQ(status->currentMessage(), "");

  std::string rows;
  for (int i = 0; i < 300; ++i) rows += "110101199001010015\r\n";
  // The last entry has 15 characters and ends in x, which cannot be converted, so the run fails
  // there. Three earlier rows and 300 good ones put it at row 303.
  Import(rows + "11010549123100x\r\n");
  window_->show();
  Command("ToolButton1")->trigger();
  ASSERT_EQ(desktop_.messages.size(), 1u);
  EXPECT_EQ(List()->currentIndex().row(), 303);
  EXPECT_EQ(List()->selectionModel()->selectedRows().size(), 1);
  QApplication::processEvents();
  // Being current is not enough: the list must also have scrolled, since row 303 lies far below
  // the first screenful.
  EXPECT_TRUE(List()->viewport()->rect().intersects(List()->visualRect(List()->currentIndex())));
}

TEST_F(KadrimoWindowTest, CopyPasteAndDropGoThroughTheList) {
  Import("320102198001010016\r\nabc\r\n110101199001010015\r\n");
  Command("ToolButton1")->trigger();
  window_->show();
  QItemSelectionModel* selection = List()->selectionModel();
  // Row 2 is selected before row 0, yet the copied text has row 0 first: copying follows list
  // order, not selection order. Row 1 is left out.
  selection->select(List()->model()->index(2, 0),
                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
  selection->select(List()->model()->index(0, 0),
                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
  QTest::keyClick(List(), Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(),
            "320102198001010016\t江苏省南京市玄武区\t19800101\t男\t320102198001010016\ttrue\n"
            "110101199001010015\t北京市市辖区东城区\t19900101\t男\t110101199001010015\ttrue\n");

  // One line is no list of entries; lines become rows as an import makes them.
  QApplication::clipboard()->setText("110101199001010015");
  QTest::keyClick(List(), Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(List()->model()->rowCount(), 3);
  EXPECT_EQ(window_->Tag(), 0);
  // The blank line in the middle becomes an empty row, while the final line feed ends the third
  // line without starting a fourth: 3 rows become 6.
  QApplication::clipboard()->setText("1\r\n\r\n埇\n");
  QTest::keyClick(List(), Qt::Key_V, Qt::ControlModifier);
  ASSERT_EQ(List()->model()->rowCount(), 6);
  EXPECT_EQ(Shown(4, 0), "");
  EXPECT_EQ(Shown(5, 0), "埇");
  EXPECT_EQ(window_->Tag(), 1);

  // A dropped file is imported; one that cannot be read shows the import's error.
  PutFile(Path("drop.txt"), "a\rb");
  auto* model = List()->model();
  QMimeData dropped;
  dropped.setUrls({QUrl::fromLocalFile(QString::fromStdString(Path("drop.txt").string()))});
  // Accepting a move would tell the source that it may remove its file, so a drop is taken as a
  // copy.
  EXPECT_FALSE(model->canDropMimeData(&dropped, Qt::MoveAction, -1, -1, {}));
  EXPECT_TRUE(model->dropMimeData(&dropped, Qt::CopyAction, -1, -1, {}));
  // A lone carriage return also ends a line, so "a\rb" adds two rows to the six.
  ASSERT_EQ(model->rowCount(), 8);
  EXPECT_EQ(Shown(7, 0), "b");
  dropped.setUrls({QUrl::fromLocalFile(QString::fromStdString(Path("gone.txt").string()))});
  model->dropMimeData(&dropped, Qt::CopyAction, -1, -1, {});
  ASSERT_EQ(desktop_.messages.size(), 1u);
  EXPECT_TRUE(desktop_.messages[0].text.startsWith("无法打开文件“"));
  EXPECT_EQ(model->rowCount(), 8);
}

TEST_F(KadrimoWindowTest, NewRunAndClearThroughTheCommands) {
  Command("ToolButton5")->trigger();
  Command("ToolButton5")->trigger();
  EXPECT_EQ(window_->Tag(), 1);
  ASSERT_EQ(List()->model()->rowCount(), 2);
  EXPECT_EQ(Shown(1, 0), "单击此处输入需要查询的身份证号码");
  EXPECT_EQ(Shown(1, 1), "");
  // A new row is added without selecting it.
  EXPECT_FALSE(List()->selectionModel()->hasSelection());

  Command("N20")->trigger();  // birth date off for the next run
  Command("ToolButton1")->trigger();
  EXPECT_EQ(window_->Tag(), 0);
  // The placeholder is no ID number, so all result columns read N/A, even the birthday whose
  // option is off. For a real number below, the same option leaves that cell empty.
  for (int column = 1; column < 6; ++column) EXPECT_EQ(Shown(0, column), "N/A");

  ASSERT_TRUE(List()->model()->setData(List()->model()->index(0, 0), "320102198001010016"));
  EXPECT_EQ(Shown(0, 2), "N/A");  // results stay until the next run
  Command("ToolButton1")->trigger();
  EXPECT_EQ(Shown(0, 1), "江苏省南京市玄武区");
  EXPECT_EQ(Shown(0, 2), "");
  EXPECT_EQ(Shown(0, 3), "男");
  // Column 0 takes edits, as the setData above relies on; results are for reading.
  EXPECT_FALSE(List()->model()->flags(List()->model()->index(0, 1)) & Qt::ItemIsEditable);

  Command("ToolButton9")->trigger();
  EXPECT_EQ(List()->model()->rowCount(), 0);
  EXPECT_EQ(window_->Tag(), 0);
  EXPECT_TRUE(desktop_.messages.empty());
}

TEST_F(KadrimoWindowTest, ConversionErrorShowsOneBoxAndWindowGoesOn) {
  // Row 0 is good, row 1 has an x that cannot be converted, and row 2 is a good 15-digit number
  // that shows whether the run got past the error.
  Import("320102198001010016\r\n11010549123100x\r\n110105491231002\r\n");
  Command("ToolButton1")->trigger();
  ASSERT_EQ(desktop_.messages.size(), 1u);
  EXPECT_EQ(desktop_.messages[0].caption, "Brisalo - Kadrimo");
  EXPECT_EQ(desktop_.messages[0].text, "'x' is not a valid integer value.");
  EXPECT_EQ(desktop_.messages[0].icon, BoxIcon::Error);
  EXPECT_EQ(Shown(0, 4), "320102198001010016");
  EXPECT_EQ(Shown(2, 4), "");
  // Tag falls to 0 although rows 1 and 2 have no results, so it does not prove that every row was
  // run.
  EXPECT_EQ(window_->Tag(), 0);

  // Save stops at the unrun row before any dialog.
  const std::size_t dialogs = desktop_.dialogs.size();
  // With Tag at 0 the warning to run first does not appear; Save reaches a row without results and
  // reports an index error instead.
  Command("N6")->trigger();
  ASSERT_EQ(desktop_.messages.size(), 2u);
  EXPECT_EQ(desktop_.messages[1].text, "列表索引越界 (0)。");
  EXPECT_EQ(desktop_.dialogs.size(), dialogs);

  List()->model()->setData(List()->model()->index(1, 0), "110105491231002");
  Command("ToolButton1")->trigger();
  EXPECT_EQ(desktop_.messages.size(), 2u);
  // The century 19 goes in after the six region digits, giving 11010519491231002. Its weighted sum
  // is 167, and 167 mod 11 is 2, which calls for x.
  EXPECT_EQ(Shown(2, 4), "11010519491231002x");
}

TEST_F(KadrimoWindowTest, ImportRunSaveWritesTheExpectedBytes) {
  Import(Fixture("import.txt"));
  EXPECT_EQ(List()->model()->rowCount(), 8);
  EXPECT_EQ(window_->Tag(), 1);
  // Filters come as pairs of label and pattern, separated by bars.
  EXPECT_EQ(desktop_.dialogs.at(0).filter, "文本文档(*.txt)|*.txt|所有文件|*.*");
  EXPECT_FALSE(desktop_.dialogs.at(0).save);
  EXPECT_EQ(desktop_.dialogs.at(0).proposedName, "");

  Command("ToolButton1")->trigger();
  EXPECT_EQ(Shown(6, 1), "安徽省宿州市埇桥区");
  WithFile("N6", Path("out.txt"));
  EXPECT_TRUE(desktop_.messages.empty());
  EXPECT_EQ(ReadWholeFile(Path("out.txt")), Fixture("expected-export.txt"));
}

TEST_F(KadrimoWindowTest, RoundTripOfMoreThanOneWriteChunkIsByteExact) {
  // The added line break keeps the last entry of one copy from running into the first entry of the
  // next.
  const std::string lines = Fixture("import.txt") + "\r\n";
  const std::string exported = Fixture("expected-export.txt");
  // The division rounds down and the 1 makes up for it, so the export is longer than two chunks.
  // Were a chunk 1000 bytes and one export 300, 2000 / 300 gives 6, and 7 copies make 2100.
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
  // The row just added has not been run, so Save stops with a warning and opens no dialog.
  EXPECT_EQ(desktop_.messages[0].text, "结果栏中有未运行的项目，请先运行项目再导出结果。");
  EXPECT_EQ(desktop_.messages[0].icon, BoxIcon::Warning);
  EXPECT_TRUE(desktop_.dialogs.empty());

  Command("ToolButton1")->trigger();
  WithFile("N6", Path("first.txt"));
  // Clearing the list does not forget the last save name, and an empty list can still be saved, as
  // an empty file.
  Command("ToolButton9")->trigger();
  WithFile("N6", Path("first.txt"));
  ASSERT_EQ(desktop_.dialogs.size(), 2u);
  EXPECT_TRUE(desktop_.dialogs[0].save);
  EXPECT_EQ(desktop_.dialogs[0].proposedName, "Kadrimo.txt");
  // The second dialog proposes the full path of the last save instead of the default name.
  EXPECT_EQ(desktop_.dialogs[1].proposedName, QString::fromStdString(Path("first.txt").string()));
  EXPECT_EQ(ReadWholeFile(Path("first.txt")), "");  // replaced without a question
  Command("N6")->trigger();                         // cancelled: nothing written
  EXPECT_EQ(desktop_.messages.size(), 1u);
}

TEST_F(KadrimoWindowTest, FailedWriteShowsTheErrorAndKeepsTheOldFile) {
  PutFile(Path("old.txt"), "old contents\r\n");
  // Fifty rows make the export exceed the 100 bytes allowed below, so the failure comes from
  // writing and not from a bad path.
  for (int i = 0; i < 50; ++i) Command("ToolButton5")->trigger();
  Command("ToolButton1")->trigger();
  {
    // Held in its own block so that the limit ends right after the save and the checks run without
    // it.
    const FileSizeLimit limit(100);
    WithFile("N6", Path("old.txt"));
  }

  ASSERT_EQ(desktop_.messages.size(), 1u);
  // Just the start is compared, because the reason that follows comes from the failed write.
  EXPECT_TRUE(desktop_.messages[0].text.startsWith(
      "无法创建文件“" + QString::fromStdString(Path("old.txt").string()) + "”。"))
      << desktop_.messages[0].text.toStdString();
  // A save that fails midway must leave the old file whole, neither emptied nor partly
  // overwritten.
  EXPECT_EQ(ReadWholeFile(Path("old.txt")), "old contents\r\n");
}

TEST_F(KadrimoWindowTest, ImportFailureAddsNothing) {
  Command("ToolButton5")->trigger();
  Command("ToolButton1")->trigger();
  WithFile("N13", Path("missing.txt"));
  WithFile("N13", Path(""));  // the folder itself
  ASSERT_EQ(desktop_.messages.size(), 2u);
  EXPECT_EQ(desktop_.messages[0].text, "无法打开文件“" +
                                           QString::fromStdString(Path("missing.txt").string()) +
                                           "”。找不到该文件或文件夹。");
  EXPECT_EQ(List()->model()->rowCount(), 1);
  // The one row was run before the failed imports, so Tag staying 0 shows that they did not mark
  // the list as waiting for a run.
  EXPECT_EQ(window_->Tag(), 0);
  Command("N13")->trigger();  // cancelled
  // An empty file is no error: it adds no row, shows no box and leaves Tag alone.
  Import("");
  EXPECT_EQ(List()->model()->rowCount(), 1);
  EXPECT_EQ(window_->Tag(), 0);
}

TEST_F(KadrimoWindowTest, KeysMoveByRowsAndF2EditsTheEntry) {
  Import("1\r\n2\r\n3\r\n");
  List()->setCurrentIndex(List()->model()->index(1, 3));
  // Left and right do not move between columns, since the keys work on whole rows.
  QTest::keyClick(List(), Qt::Key_Right);
  EXPECT_EQ(List()->currentIndex(), List()->model()->index(1, 3));
  QTest::keyClick(List(), Qt::Key_End);
  // End goes to the last row at column 0, where a plain table view would go to the last column of
  // the same row.
  EXPECT_EQ(List()->currentIndex(), List()->model()->index(2, 0));
  QTest::keyClick(List(), Qt::Key_Home, Qt::ControlModifier);
  EXPECT_EQ(List()->currentIndex(), List()->model()->index(0, 0));
  QTest::keyClick(List(), Qt::Key_End, Qt::ControlModifier);
  QTest::keyClick(List(), Qt::Key_F2);
  // An open cell editor is a child of the viewport, which is how the tests reach it.
  auto* editor = List()->viewport()->findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  editor->setText("4");
  Commit(editor);
  EXPECT_EQ(window_->Tool().Entries().Cell(2, EntryList::kEntry), "4");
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
    // Return is pressed without typing. The commit must notice that nothing changed and keep the
    // stored bytes, instead of writing back the text shown in the editor.
    Commit(editor);
    EXPECT_EQ(window_->Tool().Entries().Cell(row, EntryList::kEntry), entries[row]) << row;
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
  editor->clear();
  Type(editor, QStringLiteral("埇"));
  // This character takes two UTF-16 units and has no code in page 936. It becomes one question
  // mark, not one for each unit.
  Type(editor, QString::fromUtf8("\xF0\x9F\x98\x80"));
  EXPECT_EQ(editor->text(), "埇?");  // shown the moment it is typed
  Commit(editor);
  EXPECT_EQ(window_->Tool().Entries().Cell(0, EntryList::kEntry), Cp936("埇?"));
  EXPECT_EQ(window_->Tag(), 1);
}

TEST_F(KadrimoWindowTest, ClosesWhileEditing) {
  Command("ToolButton5")->trigger();
  window_->show();
  // Left open on purpose, so that the window is destroyed with an edit in progress.
  List()->edit(List()->model()->index(0, 0));
  ASSERT_NE(List()->viewport()->findChild<QLineEdit*>(), nullptr);
  window_.reset();  // the open editor must not read rows that are gone
}

TEST_F(KadrimoWindowTest, ExitEndsTheMessageLoop) {
  // Queued so that it runs inside exec(); a quit requested before the loop starts would have no
  // effect.
  QTimer::singleShot(0, window_.get(), [this] { Command("N11")->trigger(); });
  // A fallback: if N11 does not end the loop, it ends after five seconds with code 1, and the test
  // fails instead of hanging.
  QTimer::singleShot(5000, [] { QCoreApplication::exit(1); });
  EXPECT_EQ(QApplication::exec(), 0);
}

}  // namespace
}  // namespace brisalo
