// Fenlowa's list window: a list opened from the main window, its cells and
// tips, paste, Delete and Ctrl+Z, the copies, the CSV and the workbook read
// back by a spreadsheet library, and Esc on a long import or save.
#include "phonetool/ui/lookupwindow.h"
#include "phonetool/ui/phonelistwindow.h"

#include "platform/files.h"
#include "support/cp936.h"
#include "support/escapingdesktop.h"
#include "support/guitest.h"
#include "support/readback.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QTableView>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace brisalo {
namespace {

namespace fs = std::filesystem;
using testing::Cp936;
using testing::EnsureApplication;
using testing::EscapingDesktop;
using testing::PostEscape;
using testing::PutFile;
using testing::ReadBack;

// A mobile with +86 and blanks, a fixed line, an unknown block, a row of
// several places, a number nothing knows, and no number at all.
const char kList[] =
    "+86 138 1234 5678\r\n(010) 6552-9988\r\n13000031234\r\n138123\r\n"
    "99999999999\r\n张三\r\n";
// What saving kList must give, one line for each of its six lines in the same order. An empty note
// leaves a comma at the end of the line, and text that is no number stays in the number column. It
// is UTF-8 here and goes through Cp936 before it is compared with a file.
const char kCsv[] =
    "号码,归属地,原运营商,说明\r\n"
    "13812345678,江苏省连云港市,中国移动,\r\n"
    "01065529988,北京市,,\r\n"
    "13000031234,归属地未收录,中国联通,\r\n"
    "138123,,,号码位数不对\r\n"
    "99999999999,,,没有找到该号码的记录\r\n"
    "张三,,,不是电话号码\r\n";

// Gives each test a main window, a scratch folder holding list.txt, and a desktop that answers the
// file dialogs, boxes and column dialogs from queues the test fills beforehand. The list window
// exists only after a list has been opened through the main window, so View(), Model() and Cell()
// must not be used before that.
class ListWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Widgets need a running application, which is why the window is made here and not where the
    // member is declared.
    EnsureApplication();
    ASSERT_TRUE(dir_.isValid());
    window_ = std::make_unique<LookupWindow>();
    PutFile(Path("list.txt"), Cp936(kList));
  }

  fs::path Path(const char* name) { return fs::path(dir_.path().toStdString()) / name; }
  // Runs a command that asks for a file. The path is queued before the trigger because the command
  // asks for it while trigger() is running. A failed ASSERT leaves only this helper, not the test
  // that called it.
  void WithFile(QWidget* window, const char* command, const fs::path& file) {
    desktop_.files.push_back(QString::fromStdString(file.string()));
    QAction* action = window->findChild<QAction*>(QLatin1String(command));
    ASSERT_NE(action, nullptr) << command;
    action->trigger();
  }
  // Opens the list through the main window's command.
  void OpenList() {
    WithFile(window_.get(), "NList", Path("list.txt"));
    // This too returns only from the helper; a test that goes on without a list window would use a
    // null pointer.
    ASSERT_NE(List(), nullptr);
  }
  PhoneListWindow* List() { return window_->ListWindow(); }
  QTableView* View() { return List()->findChild<QTableView*>("PhoneList"); }
  QAbstractItemModel* Model() { return View()->model(); }
  // A role without data also reads as an empty string, so expecting "" covers both no value and an
  // empty one.
  QString Cell(int row, int column, int role = Qt::DisplayRole) {
    return Model()->index(row, column).data(role).toString();
  }
  void Trigger(const char* name) { List()->findChild<QAction*>(QLatin1String(name))->trigger(); }
  // Shows progress from the first tick of every command on.
  void AtOnce() { List()->SetProgressPace({std::chrono::milliseconds(0), 1}); }

  // Declared first and so destroyed last: the window goes before the folder and the desktop it was
  // using.
  EscapingDesktop desktop_;
  QTemporaryDir dir_;
  std::unique_ptr<LookupWindow> window_;
};

TEST_F(ListWindowTest, AListShowsEachNumbersPlaceCarrierAndNote) {
  OpenList();
  EXPECT_TRUE(List()->isVisible());
  // Lines that are not complete numbers, such as 138123 and 张三, are rows as well and carry a note.
  ASSERT_EQ(Model()->rowCount(), 6);
  EXPECT_EQ(Model()->headerData(0, Qt::Horizontal).toString(), "号码");
  EXPECT_EQ(Model()->headerData(2, Qt::Horizontal).toString(), "原运营商");
  EXPECT_TRUE(Model()->headerData(2, Qt::Horizontal, Qt::ToolTipRole).toString().contains("2019"));
  EXPECT_EQ(Cell(0, 0), "13812345678");
  EXPECT_EQ(Cell(0, 1), "江苏省连云港市");
  EXPECT_EQ(Cell(0, 2), "中国移动");
  EXPECT_EQ(Cell(3, 3), "号码位数不对");
  EXPECT_EQ(Cell(5, 3), "不是电话号码");
  // The source text in the number's tip where cleaning changed it.
  EXPECT_EQ(Cell(0, 0, Qt::ToolTipRole), "原文：+86 138 1234 5678");
  // This number was written clean, so there is no source text to show.
  EXPECT_EQ(Cell(2, 0, Qt::ToolTipRole), "");
  // A second list adds to the first.
  OpenList();
  // Six rows and the same six again: numbers already in the list are not dropped.
  EXPECT_EQ(Model()->rowCount(), 12);
}

TEST_F(ListWindowTest, PasteDeleteAndUndo) {
  OpenList();
  // Without a tab the text is read as a plain list, one number to a line; the last line needs no
  // line end. The second line is in full-width digits and must come out as 13812345678.
  QApplication::clipboard()->setText(QStringLiteral("0571-8888 9999\n１３８１２３４５６７８"));
  View()->setFocus();
  QKeyEvent paste(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier);
  // sendEvent returns after the event has been handled, so the rows can be checked at once.
  QApplication::sendEvent(View(), &paste);
  ASSERT_EQ(Model()->rowCount(), 8);
  EXPECT_EQ(Cell(6, 1), "浙江省杭州市");
  EXPECT_EQ(Cell(7, 0), "13812345678");

  View()->selectRow(1);
  View()->findChild<QAction*>("DeleteRows")->trigger();
  ASSERT_EQ(Model()->rowCount(), 7);
  // Row 1 was the Beijing line; the row below it has moved up. After the undo that line is back at
  // row 1, not at the end of the list.
  EXPECT_EQ(Cell(1, 0), "13000031234");
  List()->findChild<QAction*>("UndoList")->trigger();
  ASSERT_EQ(Model()->rowCount(), 8);
  EXPECT_EQ(Cell(1, 0), "01065529988");
  // The paste before it is not taken back: one step only.
  List()->findChild<QAction*>("UndoList")->trigger();
  EXPECT_EQ(Model()->rowCount(), 8);
}

TEST_F(ListWindowTest, CopiesAreTextAndATableOfTextCells) {
  OpenList();
  View()->selectRow(0);
  QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
  QApplication::sendEvent(View(), &copy);
  const QMimeData* copied = QApplication::clipboard()->mimeData();
  // Four columns with tabs between them; the empty note leaves a tab before the line end.
  EXPECT_EQ(copied->text(), "13812345678\t江苏省连云港市\t中国移动\t\n");
  // The HTML is read back from a file to see what a spreadsheet would make of the cells.
  PutFile(Path("copy.html"), copied->html().toStdString());
  const QJsonArray rows =
      ReadBack(QStringLiteral("html"), QString::fromStdString(Path("copy.html").string()));
  // One selected row gives one table row, with no header row above it.
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows[0].toArray()[0].toArray()[0].toString(), "13812345678");
  // The second entry of a cell tells whether it is text. As a number, 01065529988 would lose its
  // leading zero.
  EXPECT_TRUE(rows[0].toArray()[0].toArray()[1].toBool());
}

TEST_F(ListWindowTest, SaveWritesTheFourColumnsAsCsv) {
  OpenList();
  WithFile(List(), "ListSave", Path("out.csv"));
  // ReadWholeFile gives the bytes as saved, so this checks the code page and the CRLF line ends as
  // well as the words.
  EXPECT_EQ(ReadWholeFile(Path("out.csv")), Cp936(kCsv));
  // The proposed name is the program's own and does not follow the opened list.txt; the desktop
  // answers with out.csv instead.
  EXPECT_EQ(desktop_.dialogs.back().proposedName, "Fenlowa.csv");
  // Saving to a name that does not exist yet asks nothing, unlike the save over an old file in the
  // Esc test.
  EXPECT_TRUE(desktop_.messages.empty());
}

TEST_F(ListWindowTest, TheWorkbookKeepsTheSourceBeforeTheAnswersAndNotesTheCarrier) {
  OpenList();
  WithFile(List(), "ListXlsx", Path("out.xlsx"));
  const QJsonArray sheets =
      ReadBack(QStringLiteral("xlsx"), QString::fromStdString(Path("out.xlsx").string()));
  // The list is on the first sheet and a note on the second.
  ASSERT_EQ(sheets.size(), 2);
  const QJsonArray rows = sheets[0].toObject()["rows"].toArray();
  // A header row and the six rows of the list, so list row n is sheet row n + 1.
  ASSERT_EQ(rows.size(), 7);
  // A plain text list has no headings of its own, so its single source column is called 原号码.
  const QStringList header{"原号码", "号码", "归属地", "原运营商", "说明"};
  for (int column = 0; column < 5; ++column)
    EXPECT_EQ(rows[0].toArray()[column].toArray()[0].toString(), header[column]);
  // Each cell reads back as its value, its type and its number format.
  const QJsonArray first = rows[1].toArray();
  EXPECT_EQ(first[0].toArray()[0].toString(), "+86 138 1234 5678");
  EXPECT_EQ(first[1].toArray()[0].toString(), "13812345678");
  EXPECT_EQ(first[1].toArray()[1].toString(), "s");  // text, not a number
  // The spreadsheet format for text, which keeps the digits as text when the cell is edited later.
  EXPECT_EQ(first[1].toArray()[2].toString(), "@");
  EXPECT_EQ(first[3].toArray()[0].toString(), "中国移动");
  EXPECT_EQ(rows[6].toArray()[4].toArray()[0].toString(), "不是电话号码");
  const QJsonObject note = sheets[1].toObject();
  EXPECT_EQ(note["title"].toString(), "说明");
  // The note says on paper what the carrier column's header tip says in the window.
  EXPECT_TRUE(note["rows"].toArray()[0].toArray()[0].toArray()[0].toString().contains("2019"));
}

TEST_F(ListWindowTest, AWorkbooksRowsKeepTheirCellsInTipAndExport) {
  // 姓名 and 手机, a blank row and a row without a number; names outside GBK kept whole.
  {
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before the script below reads it.
    std::ofstream(Path("staff.json")) << R"({"sheets": [{"title": "名单", "rows": [
        ["姓名", "手机"], ["王䶮", "138 1234 5678"], [null, null], ["李四", "010-65529988"],
        ["𠮷田😀שלום"]]}]})";
  }
  // The shell runs this line; the quotes keep paths with blanks in one piece.
  const std::string command = std::string("'") + BRISALO_PYTHON + "' '" + BRISALO_MAKE_TABLES +
                              "' xlsx '" + Path("staff.json").string() + "' '" +
                              Path("staff.xlsx").string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  // The column dialog proposes 手机 under a header row; confirmed as it is.
  desktop_.dialogAnswers.push_back([](QDialog& dialog) {
    // Columns count from 0 here, so 1 is 手机, while the header row's text counts from 1.
    EXPECT_EQ(dialog.findChild<QComboBox*>(QStringLiteral("Column"))->currentIndex(), 1);
    EXPECT_EQ(dialog.findChild<QComboBox*>(QStringLiteral("HeaderRow"))->currentText(), "第 1 行");
    return true;
  });
  // The dialog opens while this command runs, so its answer had to be queued before.
  WithFile(window_.get(), "NList", Path("staff.xlsx"));
  ASSERT_NE(List(), nullptr);
  // Of the five sheet rows the header and the blank one are left out. The last row has no cell at
  // all in the number column and still stays.
  ASSERT_EQ(Model()->rowCount(), 3);
  EXPECT_EQ(Cell(0, 0), "13812345678");
  EXPECT_EQ(Cell(0, 1), "江苏省连云港市");
  // The source comes first, then the row's other cell under its own heading.
  EXPECT_EQ(Cell(0, 0, Qt::ToolTipRole), "原文：138 1234 5678；姓名：王䶮");
  EXPECT_EQ(Cell(1, 1), "北京市");
  // A row without a number answers nothing.
  EXPECT_EQ(Cell(2, 3), "");
  // With no number there is no source part, only the name, whose characters outside GBK must
  // survive.
  EXPECT_EQ(Cell(2, 0, Qt::ToolTipRole), "姓名：𠮷田😀שלום");

  // A pasted range with tabs is a table too, its number column proposed.
  QApplication::clipboard()->setText(QStringLiteral("赵六\t13000031234\n"));
  QKeyEvent paste(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier);
  QApplication::sendEvent(View(), &paste);
  ASSERT_EQ(Model()->rowCount(), 4);
  EXPECT_EQ(Cell(3, 2), "中国联通");
  // The pasted range has no header row; its first cell is shown under the heading the list already
  // had from the workbook.
  EXPECT_EQ(Cell(3, 0, Qt::ToolTipRole), "姓名：赵六");

  WithFile(List(), "ListXlsx", Path("out.xlsx"));
  const QJsonArray sheets =
      ReadBack(QStringLiteral("xlsx"), QString::fromStdString(Path("out.xlsx").string()));
  ASSERT_EQ(sheets.size(), 2);
  const QJsonArray rows = sheets[0].toObject()["rows"].toArray();
  // The header, three rows from the workbook and the pasted one.
  ASSERT_EQ(rows.size(), 5);
  const auto text = [&](int row, int column) {
    return rows[row].toArray()[column].toArray()[0].toString();
  };
  // The source's own columns come first under their own headings, then the four answer columns;
  // 原号码 is not used here.
  const QStringList header{"姓名", "手机", "号码", "归属地", "原运营商", "说明"};
  for (int column = 0; column < 6; ++column) EXPECT_EQ(text(0, column), header[column]);
  EXPECT_EQ(text(1, 0), "王䶮");
  EXPECT_EQ(text(3, 0), "𠮷田😀שלום");
  // The source cell is exported as it was written, with the cleaned number in the next column.
  EXPECT_EQ(text(1, 1), "138 1234 5678");
  EXPECT_EQ(text(1, 2), "13812345678");
  EXPECT_EQ(text(4, 0), "赵六");
  EXPECT_EQ(text(4, 4), "中国联通");
}

// A customer sheet's 电话 column as people fill it, answered cell by cell, and
// with the mask on every output hides the numbers' middles, the cells' other
// text kept.
TEST_F(ListWindowTest, CellsAsPeopleWriteThemAndTheMaskOfEveryOutput) {
  {
    std::ofstream(Path("customers.json")) << R"({"sheets": [{"title": "客户", "rows": [
        ["客户", "电话"], ["张先生", "张先生 13800138000；021-62288888转123"],
        ["李女士", "10086"], ["王五", ""], ["赵六", "1391234567"]]}]})";
  }
  const std::string command = std::string("'") + BRISALO_PYTHON + "' '" + BRISALO_MAKE_TABLES +
                              "' xlsx '" + Path("customers.json").string() + "' '" +
                              Path("customers.xlsx").string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  desktop_.dialogAnswers.push_back([](QDialog& dialog) {
    EXPECT_EQ(dialog.findChild<QComboBox*>(QStringLiteral("Column"))->currentIndex(), 1);
    return true;
  });
  WithFile(window_.get(), "NList", Path("customers.xlsx"));
  ASSERT_NE(List(), nullptr);
  // 王五 has an empty number cell but keeps his row, so the rows still match the sheet.
  ASSERT_EQ(Model()->rowCount(), 4);
  // One cell with two numbers stays one row: numbers and places are joined by ； in the order they
  // were written, and the extension goes to the note.
  EXPECT_EQ(Cell(0, 0), "13800138000；02162288888");
  EXPECT_EQ(Cell(0, 1), "北京市；上海市");
  EXPECT_EQ(Cell(0, 3), "有 2 个号码；分机 123");
  // A short service number has a carrier and a note that says what it is.
  EXPECT_EQ(Cell(1, 2), "中国移动");
  EXPECT_EQ(Cell(1, 3), "运营商客服号码");
  EXPECT_EQ(Cell(2, 3), "");
  // 1391234567 has ten digits, one fewer than a mobile number.
  EXPECT_EQ(Cell(3, 3), "号码位数不对");

  QLabel* shown = List()->findChild<QLabel*>(QStringLiteral("MaskPanel"));
  ASSERT_NE(shown, nullptr);
  // isHidden() asks about the label itself, whether or not the windows around it are shown.
  EXPECT_TRUE(shown->isHidden());
  Trigger("ListMask");
  EXPECT_FALSE(shown->isHidden());
  EXPECT_EQ(shown->text(), "导出时隐藏部分号码");
  // The list itself shows the numbers whole.
  EXPECT_EQ(Cell(0, 0), "13800138000；02162288888");

  WithFile(List(), "ListSave", Path("masked.csv"));
  // 13800138000 keeps its first three and last four digits, 02162288888 its first four and last
  // three. The ten digits of 1391234567 lose only three, and 10086 stays whole. The carrier 中国移动；
  // keeps its separator though the second number has no carrier, so the parts still line up with
  // the numbers.
  EXPECT_EQ(ReadWholeFile(Path("masked.csv")),
            Cp936("号码,归属地,原运营商,说明\r\n"
                  "138****8000；0216****888,北京市；上海市,中国移动；,有 2 个号码；分机 123\r\n"
                  "10086,,中国移动,运营商客服号码\r\n"
                  ",,,\r\n"
                  "139***4567,,,号码位数不对\r\n"));
  WithFile(List(), "ListXlsx", Path("masked.xlsx"));
  const QJsonArray sheets =
      ReadBack(QStringLiteral("xlsx"), QString::fromStdString(Path("masked.xlsx").string()));
  ASSERT_EQ(sheets.size(), 2);
  const QJsonArray rows = sheets[0].toObject()["rows"].toArray();
  ASSERT_EQ(rows.size(), 5);
  const auto text = [&](int row, int column) {
    return rows[row].toArray()[column].toArray()[0].toString();
  };
  EXPECT_EQ(text(1, 0), "张先生");
  // In the source cell the same digits are hidden as in the cleaned number: 021-62288888 becomes
  // 021-6****888, the hyphen left where it was. The name and the extension stay.
  EXPECT_EQ(text(1, 1), "张先生 138****8000；021-6****888转123");
  EXPECT_EQ(text(1, 2), "138****8000；0216****888");
  EXPECT_EQ(text(2, 1), "10086");
  // An incomplete number is masked in its source cell too, since it could still give most of a
  // real one away.
  EXPECT_EQ(text(4, 1), "139***4567");

  View()->selectRow(0);
  QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
  QApplication::sendEvent(View(), &copy);
  // The clipboard is an output as well, so a copy follows the mask.
  EXPECT_TRUE(
      QApplication::clipboard()->mimeData()->text().startsWith("138****8000；0216****888\t"));
  Trigger("ListMask");
  EXPECT_TRUE(shown->isHidden());
  QApplication::sendEvent(View(), &copy);
  // With the mask off, the same key press copies the numbers whole: the mask changes what leaves
  // the list, not its rows.
  EXPECT_TRUE(QApplication::clipboard()->mimeData()->text().startsWith("13800138000；"));
}

TEST_F(ListWindowTest, EscStopsAnImportWithNothingAddedAndASaveWithTheOldFileWhole) {
  OpenList();
  // At the usual pace six rows could be finished before any progress appeared that Esc could stop.
  // The first list is opened before this, so there is something to keep.
  AtOnce();
  desktop_.escape = true;
  WithFile(List(), "ListOpen", Path("list.txt"));
  // Still the six rows from before; a partly read file must not leave any of its rows behind.
  EXPECT_EQ(Model()->rowCount(), 6);
  PutFile(Path("out.csv"), "old contents\r\n");
  // Each save over a file it did not write asks first; nothing else is said.
  desktop_.answers = {BoxResult::Yes, BoxResult::Yes};
  WithFile(List(), "ListSave", Path("out.csv"));
  EXPECT_EQ(ReadWholeFile(Path("out.csv")), "old contents\r\n");
  // This single message is the question about replacing the file, so neither the stopped import
  // nor the stopped save reported anything.
  ASSERT_EQ(desktop_.messages.size(), 1u);
  EXPECT_EQ(desktop_.messages[0].buttons, BoxButtons::YesNoDefaultNo);
  desktop_.escape = false;
  WithFile(List(), "ListSave", Path("out.csv"));
  // After a stop the window still works, and the next save replaces the old file with the full
  // list.
  EXPECT_EQ(ReadWholeFile(Path("out.csv")), Cp936(kCsv));
}

// The list takes files as Kadrimo's does: dropped from a file manager, and a
// text that ends at a NUL says so.
TEST_F(ListWindowTest, ADroppedFileIsImportedAndANulIsTold) {
  OpenList();
  // The length is given because a plain C string would end at the NUL: 13 + 1 + 13 = 27 bytes. The
  // literal is split after \0, since the digits 01 directly behind it would be read as part of the
  // escape.
  PutFile(Path("nul.txt"), std::string("13812345678\r\n\0"
                                       "01065529988\r\n",
                                       27));
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(QString::fromStdString(Path("nul.txt").string()))});
  // Row and column -1 with no parent stand for a drop beside the rows instead of on one of them.
  ASSERT_TRUE(Model()->canDropMimeData(&data, Qt::CopyAction, -1, -1, {}));
  ASSERT_TRUE(Model()->dropMimeData(&data, Qt::CopyAction, -1, -1, {}));
  // Only the number before the NUL is added; the one after it is not read, and the message below
  // tells the user so.
  ASSERT_EQ(Model()->rowCount(), 7);
  EXPECT_EQ(Cell(6, 0), "13812345678");
  ASSERT_EQ(desktop_.messages.size(), 1u);
  EXPECT_TRUE(desktop_.messages[0].text.contains(QStringLiteral("空字符")))
      << desktop_.messages[0].text.toStdString();
}

}  // namespace
}  // namespace brisalo
