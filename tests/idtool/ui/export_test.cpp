#include "idtool/ui/kadrimowindow.h"

#include "exportfixture.h"
#include "platform/files.h"
#include "support/cp936.h"
#include "support/fakedesktop.h"
#include "support/guitest.h"
#include "support/readback.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QMimeData>
#include <QStatusBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

namespace brisalo {
namespace {

namespace fs = std::filesystem;
using testing::EnsureApplication;
using testing::FakeDesktop;
using testing::PutFile;
using testing::ReadBack;

// 18-character numbers (one ending in X, one in x), 15-character ones, entries
// that get "N/A", Chinese place names, and texts a spreadsheet or HTML would
// read as something else.
constexpr char kList[] =
    "110105194912310021\r\n11010519491231002X\r\n11010519491231002x\r\n110105491231002\r\n"
    "320102800101001\r\n340000195001011234\r\n990101198001010013\r\nabc\r\n\r\n"
    "埇桥区\r\n<b>&amp;_x0041_\r\n 1101051949123100 \r\na\x01b\r\n";

TEST_F(ExportTest, WorkbookHoldsEveryCellAsTheListShowsIt) {
  ImportAndRun(kList);
  const int rows = List()->model()->rowCount();
  ASSERT_EQ(rows, 13);
  EXPECT_EQ(Shown(1, 4), "11010519491231002X");
  EXPECT_EQ(Shown(3, 4), "11010519491231002x");
  EXPECT_EQ(Shown(5, 1), "安徽省安徽省安徽省");
  WithFile("NXlsx", Path("list.xlsx"));
  EXPECT_TRUE(desktop_.messages.empty());
  const FileDialogRequest& dialog = desktop_.dialogs.back();
  EXPECT_TRUE(dialog.save);
  EXPECT_EQ(dialog.filter, "Excel 工作簿(*.xlsx)|*.xlsx");
  EXPECT_EQ(dialog.proposedName, "Kadrimo.xlsx");

  const QJsonArray sheets = ReadBack(QStringLiteral("xlsx"), Path("list.xlsx"));
  ASSERT_EQ(sheets.size(), 1);
  const QJsonObject sheet = sheets[0].toObject();
  ExpectSheet(sheet, 0, rows, [this](int row, int column) { return Shown(row, column); });
  // Widths fit the widest cell: 18 characters, a caption, a place name of 9 characters.
  const QJsonObject widths = sheet["widths"].toObject();
  EXPECT_GE(widths["A"].toDouble(), 20);
  EXPECT_LT(widths["A"].toDouble(), 23);
  EXPECT_GE(widths["B"].toDouble(), 20);
  EXPECT_LT(widths["F"].toDouble(), 9);
  // The run summary gives way to what was saved where.
  EXPECT_EQ(window_->statusBar()->currentMessage(),
            "已保存 13 条到“" + QDir::toNativeSeparators(Path("list.xlsx")) + "”。");

  // Exported again: the dialog proposes the last name, and the file is replaced.
  WithFile("NXlsx", Path("list.xlsx"));
  EXPECT_EQ(desktop_.dialogs.back().proposedName, Path("list.xlsx"));
}

TEST_F(ExportTest, ACellLongerThanASpreadsheetTakesIsCutThere) {
  ImportAndRun(std::string(40000, '7') + "\r\n");
  WithFile("NXlsx", Path("long.xlsx"));
  EXPECT_TRUE(desktop_.messages.empty());
  const QJsonArray sheets = ReadBack(QStringLiteral("xlsx"), Path("long.xlsx"));
  ASSERT_EQ(sheets.size(), 1);
  const QJsonArray row = sheets[0].toObject()["rows"].toArray()[1].toArray();
  EXPECT_EQ(row[0].toArray()[0].toString(), QString(32767, QLatin1Char('7')));
  EXPECT_EQ(row[1].toArray()[0].toString(), "N/A");
  const double widest = sheets[0].toObject()["widths"].toObject()["A"].toDouble();
  EXPECT_GT(widest, 254);
  EXPECT_LE(widest, 255);
}

TEST_F(ExportTest, RefusesAsSaveDoes) {
  Command("ToolButton5")->trigger();
  Command("NXlsx")->trigger();
  ASSERT_EQ(desktop_.messages.size(), 1u);
  EXPECT_EQ(desktop_.messages[0].text, "结果栏中有未运行的项目，请先运行项目再导出结果。");
  EXPECT_EQ(desktop_.messages[0].icon, BoxIcon::Warning);
  EXPECT_TRUE(desktop_.dialogs.empty());

  // An entry edited after the run has lost its results: refused as unrun, before the dialog.
  ImportAndRun("110105194912310021\r\n");
  const std::size_t dialogs = desktop_.dialogs.size();
  List()->model()->setData(List()->model()->index(0, 0), "110105194912310013");
  Command("NXlsx")->trigger();
  ASSERT_EQ(desktop_.messages.size(), 2u);
  EXPECT_EQ(desktop_.messages[1].text, "结果栏中有未运行的项目，请先运行项目再导出结果。");
  EXPECT_EQ(desktop_.dialogs.size(), dialogs);

  Command("ToolButton9")->trigger();
  Command("NXlsx")->trigger();  // cancelled: nothing written
  EXPECT_EQ(desktop_.dialogs.size(), dialogs + 1);
  EXPECT_EQ(desktop_.messages.size(), 2u);
  // A workbook that cannot be made shows the file-create error and leaves the old file;
  // the working files fill up first, and the message names their folder.
  PutFile(Path("old.xlsx").toStdString(), "old");
  desktop_.answers.push_back(BoxResult::Yes);  // to replacing it
  {
    const testing::FileSizeLimit limit(100);
    WithFile("NXlsx", Path("old.xlsx"));
  }
  ASSERT_EQ(desktop_.messages.size(), 4u);
  EXPECT_EQ(desktop_.messages[2].text, "“" + Path("old.xlsx") + "”已存在。要替换它吗？");
  const QString temporary = QString::fromStdString(fs::temp_directory_path().string());
  EXPECT_TRUE(desktop_.messages[3].text.startsWith("无法创建文件“" + temporary + "”。"))
      << desktop_.messages[3].text.toStdString();
  EXPECT_EQ(ReadWholeFile(Path("old.xlsx").toStdString()), "old");
  // A target that cannot be written is named, and refused before the work.
  const QString missing = Path("missing/new.xlsx");
  WithFile("NXlsx", missing);
  ASSERT_EQ(desktop_.messages.size(), 5u);
  EXPECT_TRUE(desktop_.messages[4].text.startsWith("无法创建文件“" + missing + "”。"))
      << desktop_.messages[4].text.toStdString();
}

TEST_F(ExportTest, ALongListFillsSheetsOfTheSheetSizeEachWithItsHeader) {
  ImportAndRun(kList);
  window_->SetSheetRows(5);
  WithFile("NXlsx", Path("split.xlsx"));
  EXPECT_TRUE(desktop_.messages.empty());
  const QJsonArray sheets = ReadBack(QStringLiteral("xlsx"), Path("split.xlsx"));
  ASSERT_EQ(sheets.size(), 3);
  const auto shown = [this](int row, int column) { return Shown(row, column); };
  ExpectSheet(sheets[0].toObject(), 0, 5, shown);
  ExpectSheet(sheets[1].toObject(), 5, 5, shown);
  ExpectSheet(sheets[2].toObject(), 10, 3, shown);
  EXPECT_EQ(window_->statusBar()->currentMessage(),
            "已保存 13 条到“" + QDir::toNativeSeparators(Path("split.xlsx")) +
                "”。13 行超出一张工作表的容量，已分在 3 张工作表中，每张都有标题行。");

  // Exactly full sheets make no empty one after them.
  window_->SetSheetRows(13);
  WithFile("NXlsx", Path("split.xlsx"));
  EXPECT_EQ(ReadBack(QStringLiteral("xlsx"), Path("split.xlsx")).size(), 1);
}

TEST_F(ExportTest, CopyPutsATableOfTextCellsBesideThePlainText) {
  ImportAndRun(kList);
  window_->show();
  const QMimeData* copied = Copy({1, 0, 10, 5, 8});
  const int rows[] = {0, 1, 5, 8, 10};
  // The plain text as before: the rows in list order, cells split by tabs.
  QString text;
  for (const int row : rows) {
    QStringList cells;
    for (int column = 0; column < 6; ++column) cells << Shown(row, column);
    text += cells.join(QLatin1Char('\t')) + QLatin1Char('\n');
  }
  EXPECT_EQ(copied->text(), text);
  EXPECT_TRUE(text.startsWith("110105194912310021\t北京市市辖区朝阳区\t19491231\t女\t"));
  const QJsonArray table = CopiedTable(copied);
  ASSERT_EQ(table.size(), 5);
  for (int i = 0; i < 5; ++i) {
    const QJsonArray line = table[i].toArray();
    ASSERT_EQ(line.size(), 6);
    for (int column = 0; column < 6; ++column) {
      EXPECT_EQ(line[column].toArray()[0].toString(), Shown(rows[i], column)) << i << column;
      EXPECT_TRUE(line[column].toArray()[1].toBool()) << i << column;
    }
  }
}

// While the mask is on, every output hides characters 7-14 of a number, the birth
// date cell that repeats them included: workbook, copies and Save's text file. Off,
// Save writes the list's own format, byte for byte.
TEST_F(ExportTest, MaskingHidesTheNumbersAndTheirBirthDatesInEveryOutput) {
  QAction* mask = Command("NMask");
  EXPECT_EQ(mask->text(), "导出时隐藏部分号码");
  EXPECT_TRUE(mask->isCheckable());
  EXPECT_FALSE(mask->isChecked());
  auto* maskPanel = window_->statusBar()->findChild<QLabel*>(QStringLiteral("MaskPanel"));
  ASSERT_NE(maskPanel, nullptr);
  window_->show();
  EXPECT_FALSE(maskPanel->isVisible());
  ImportAndRun(kList);
  WithFile("N6", Path("plain.txt"));
  mask->trigger();
  ASSERT_TRUE(mask->isChecked());
  EXPECT_TRUE(maskPanel->isVisible());
  EXPECT_EQ(maskPanel->text(), "导出时隐藏部分号码");

  const auto masked = [this](int row, int column) {
    const QString text = Shown(row, column);
    if (column == 2 && !text.isEmpty() && text != "N/A") return QStringLiteral("********");
    const bool number = column == 0 || (column == 4 && text != "N/A");
    if (!number || text.isEmpty()) return text;
    if (text.size() <= 10) return QString(text.size(), QLatin1Char('*'));
    return text.left(6) + QString(text.size() - 10, QLatin1Char('*')) + text.right(4);
  };
  EXPECT_EQ(masked(1, 0), "110105********002X");
  WithFile("NXlsx", Path("masked.xlsx"));
  const QJsonArray sheets = ReadBack(QStringLiteral("xlsx"), Path("masked.xlsx"));
  ASSERT_EQ(sheets.size(), 1);
  ExpectSheet(sheets[0].toObject(), 0, List()->model()->rowCount(), masked);

  const QMimeData* copied = Copy({1, 3});
  EXPECT_EQ(copied->text(),
            "110105********002X\t北京市市辖区朝阳区\t********\t女\t110105********002X\ttrue\n"
            "110105*****1002\t北京市市辖区朝阳区\t********\t女\t110105********002x\ttrue\n");
  const QJsonArray table = CopiedTable(copied);
  ASSERT_EQ(table.size(), 2);
  EXPECT_EQ(table[1].toArray()[0].toArray()[0].toString(), "110105*****1002");
  EXPECT_EQ(table[1].toArray()[2].toArray()[0].toString(), "********");
  EXPECT_EQ(table[1].toArray()[4].toArray()[0].toString(), "110105********002x");

  // Save and Save As write the masked cells, in the list's own lines.
  WithFile("N6", Path("masked.txt"));
  QString expected;
  for (int row = 0; row < List()->model()->rowCount(); ++row) {
    QStringList cells;
    for (int column = 0; column < 6; ++column) cells << masked(row, column);
    expected += cells.join(QLatin1Char(',')) + QStringLiteral("\r\n");
  }
  const std::string written = ReadWholeFile(Path("masked.txt").toStdString());
  EXPECT_EQ(written, testing::Cp936(expected.toUtf8().constData()));
  EXPECT_EQ(written.find("19491231"), std::string::npos);

  // Off again: byte for byte the list's own format.
  mask->trigger();
  EXPECT_FALSE(maskPanel->isVisible());
  WithFile("N6", Path("again.txt"));
  EXPECT_EQ(ReadWholeFile(Path("again.txt").toStdString()),
            ReadWholeFile(Path("plain.txt").toStdString()));
  EXPECT_NE(ReadWholeFile(Path("plain.txt").toStdString()).find("11010519491231002X,"),
            std::string::npos);
}

}  // namespace
}  // namespace brisalo
