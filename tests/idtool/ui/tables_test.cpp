#include "idtool/ui/entrymodel.h"

#include "exportfixture.h"
#include "platform/files.h"
#include "platform/largealloc.h"
#include "support/fakedesktop.h"
#include "support/guitest.h"
#include "support/readback.h"

#include <QAction>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonObject>
#include <QMimeData>
#include <QProcess>
#include <QStatusBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>

namespace brisalo {
namespace {

using testing::PutFile;
using testing::ReadBack;

// The numbers are in column 1, under a header. The second row has a 15-digit number and an empty
// last cell, which its tip must leave out.
constexpr char kStaff[] =
    "姓名,身份证号,手机\r\n张三,110105194912310021,13800000000\r\n李四,110105491231002,\r\n";

class TablesTest : public ExportTest {
 protected:
  QAbstractItemModel* Model() { return List()->model(); }
  QString Shown(int row, int column, int role = Qt::DisplayRole) {
    return Model()->index(row, column).data(role).toString();
  }
  void Import(const char* name, const std::string& bytes) {
    PutFile(Path(name).toStdString(), bytes);
    WithFile("N13", Path(name));
  }
  // Confirms the column dialog as proposed, after checking the proposal.
  void ConfirmProposal(int column, int headerRow) {
    desktop_.dialogAnswers.push_back([column, headerRow](QDialog& dialog) {
      EXPECT_EQ(dialog.findChild<QComboBox*>(QStringLiteral("Column"))->currentIndex(), column);
      EXPECT_EQ(dialog.findChild<QComboBox*>(QStringLiteral("HeaderRow"))->currentIndex(),
                headerRow);
      return true;
    });
  }
  // The rows of the workbook's first sheet, each cell's text ("" for a blank).
  std::vector<QStringList> Sheet(const QString& file) {
    const QJsonArray sheets = ReadBack(QStringLiteral("xlsx"), file);
    std::vector<QStringList> rows;
    if (sheets.isEmpty()) return rows;
    for (const QJsonValue& row : sheets[0].toObject()["rows"].toArray()) {
      QStringList cells;
      for (const QJsonValue& cell : row.toArray()) cells << cell.toArray()[0].toString();
      rows.push_back(cells);
    }
    return rows;
  }
};

TEST_F(TablesTest, ATableKeepsItsCellsAndTheWorkbookGivesThemBeforeTheResults) {
  ConfirmProposal(1, 1);
  Import("staff.csv", kStaff);
  EXPECT_EQ(desktop_.shownDialogs, QStringList{"TableColumns"});
  ASSERT_EQ(Model()->rowCount(), 2);
  EXPECT_EQ(Shown(0, 0), "110105194912310021");
  EXPECT_EQ(Shown(0, 0, Qt::ToolTipRole), "姓名：张三；手机：13800000000");
  EXPECT_EQ(Shown(1, 0, Qt::ToolTipRole), "姓名：李四");
  EXPECT_TRUE(desktop_.messages.empty());

  // A text file asks nothing and imports as ever; a table cancelled imports nothing, and
  // one that cannot be read says why in the error box, asking nothing either.
  Import("plain.txt", "320102198001010016\r\n");
  Import("staff.csv", kStaff);
  Import("bad.xlsx", "PK\x03\x04 not a workbook");
  EXPECT_EQ(desktop_.shownDialogs.size(), 2);
  ASSERT_EQ(desktop_.messages.size(), 1u);
  EXPECT_EQ(desktop_.messages[0].icon, BoxIcon::Error);
  EXPECT_TRUE(desktop_.messages[0].text.contains("bad.xlsx"))
      << desktop_.messages[0].text.toStdString();
  desktop_.messages.clear();
  ASSERT_EQ(Model()->rowCount(), 3);
  EXPECT_EQ(Shown(2, 0, Qt::ToolTipRole), "");

  Command("ToolButton1")->trigger();
  WithFile("NXlsx", Path("out.xlsx"));
  const std::vector<QStringList> rows = Sheet(Path("out.xlsx"));
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0], (QStringList{"姓名", "身份证号", "手机", "归属地", "生日", "性别",
                                  "18位身份证号码", "效验"}));
  EXPECT_EQ(rows[1], (QStringList{"张三", "110105194912310021", "13800000000", "北京市市辖区朝阳区",
                                  "19491231", "女", "110105194912310021", "false"}));
  EXPECT_EQ(rows[2], (QStringList{"李四", "110105491231002", "", "北京市市辖区朝阳区", "19491231",
                                  "女", "11010519491231002x", "true"}));
  EXPECT_EQ(rows[3], (QStringList{"", "320102198001010016", "", "江苏省南京市玄武区", "19800101",
                                  "男", "320102198001010016", "true"}));

  // Save stays six fields.
  WithFile("N6", Path("out.txt"));
  EXPECT_EQ(ReadWholeFile(Path("out.txt").toStdString()).substr(0, 20), "110105194912310021,\xb1");
}

// A table longer than what the reader reads ahead at a time comes in whole,
// each row with its own cells.
TEST_F(TablesTest, ALongCsvComesInWholeWithEachRowsCells) {
  std::string csv = "姓名,身份证号\r\n";
  constexpr int kRows = 20000;
  for (int i = 0; i < kRows; ++i)
    csv += "王䶮" + std::to_string(i) + "," + std::to_string(110105194912310000 + i) + "\r\n";
  ConfirmProposal(1, 1);
  Import("long.csv", csv);
  EXPECT_TRUE(desktop_.messages.empty());
  ASSERT_EQ(Model()->rowCount(), kRows);
  for (const int row : {0, 4095, 4096, kRows - 1}) {
    EXPECT_EQ(Shown(row, 0), QString::number(110105194912310000 + row));
    EXPECT_EQ(Shown(row, 0, Qt::ToolTipRole), "姓名：王䶮" + QString::number(row));
  }
}

// Rows of large cells that would pass the free memory stop the import with the
// error box naming the file; the list stays as it was.
TEST_F(TablesTest, ATableTooLargeForTheFreeMemoryStopsNamingTheFile) {
  std::string csv = "身份证号,备注\r\n";
  for (int i = 0; i < 48; ++i)
    csv += "110105194912310021," + std::string(std::size_t{1} << 20, 'x') + "\r\n";
  SetAvailableMemoryForTesting(std::uint64_t{80} << 20);
  ConfirmProposal(0, true);
  Import("large.csv", csv);
  SetAvailableMemoryForTesting(0);
  EXPECT_EQ(Model()->rowCount(), 0);
  ASSERT_EQ(desktop_.messages.size(), 1u);
  EXPECT_EQ(desktop_.messages[0].icon, BoxIcon::Error);
  EXPECT_EQ(desktop_.messages[0].text,
            QStringLiteral("无法打开文件“%1”。文件太大。").arg(Path("large.csv")))
      << desktop_.messages[0].text.toStdString();
}

TEST_F(TablesTest, APastedRangeWithTabsIsReadAsTableRowsWithoutAsking) {
  auto* model = static_cast<EntryListModel*>(Model());
  EXPECT_EQ(model->PasteText("姓名\t身份证号\t工号\n王䶮\t110105194912310021\t7\n"), 1);
  EXPECT_TRUE(desktop_.shownDialogs.isEmpty());
  EXPECT_EQ(Shown(0, 0), "110105194912310021");
  EXPECT_EQ(Shown(0, 0, Qt::ToolTipRole), "姓名：王䶮；工号：7");
  // Mixed with rows from text, the export's header is the table's.
  EXPECT_EQ(model->PasteText("320102198001010016"), 1);
  EXPECT_EQ(Shown(1, 0, Qt::ToolTipRole), "");
}

TEST_F(TablesTest, ADroppedTableAsksAsImportDoes) {
  PutFile(Path("staff.csv").toStdString(), kStaff);
  QMimeData dropped;
  dropped.setUrls({QUrl::fromLocalFile(Path("staff.csv"))});
  ConfirmProposal(1, 1);
  EXPECT_TRUE(Model()->dropMimeData(&dropped, Qt::CopyAction, -1, -1, {}));
  EXPECT_EQ(desktop_.shownDialogs, QStringList{"TableColumns"});
  ASSERT_EQ(Model()->rowCount(), 2);
  EXPECT_EQ(Shown(1, 0, Qt::ToolTipRole), "姓名：李四");
}

// A title above the header, and numbers typed after an apostrophe or among
// blanks: the header row under the title is proposed, the entries are the
// numbers, and each cell's own text stays in the tip and the export.
TEST_F(TablesTest, RowsAboveTheHeaderAreLeftOutAndCellsGiveTheirNumbers) {
  ConfirmProposal(1, 3);
  Import("roster.csv",
         "2026年员工花名册,,\r\n,,\r\n姓名,身份证号码,部门\r\n张三,'110105194912310021,人事\r\n"
         "李四,\t１１０１０５４９１２３１００２　,财务\r\n");
  ASSERT_EQ(Model()->rowCount(), 2);
  EXPECT_EQ(Shown(0, 0), "110105194912310021");
  EXPECT_EQ(Shown(1, 0), "110105491231002");
  EXPECT_EQ(Shown(0, 0, Qt::ToolTipRole), "原文：'110105194912310021；姓名：张三；部门：人事");
  Command("ToolButton1")->trigger();
  WithFile("NXlsx", Path("roster.xlsx"));
  const std::vector<QStringList> rows = Sheet(Path("roster.xlsx"));
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].mid(0, 3), (QStringList{"姓名", "身份证号码", "部门"}));
  EXPECT_EQ(rows[1].mid(0, 3), (QStringList{"张三", "'110105194912310021", "人事"}));
  EXPECT_EQ(rows[2].mid(0, 3), (QStringList{"李四", "\t１１０１０５４９１２３１００２　", "财务"}));
  EXPECT_EQ(rows[2][7], "true");
}

// A workbook made by the spreadsheet library users have, its numbers stored as numbers.
TEST_F(TablesTest, NumbersStoredAsNumbersAreToldAfterTheImport) {
  QProcess python;
  python.start(QStringLiteral(BRISALO_PYTHON),
               {QStringLiteral("-c"),
                QStringLiteral("import openpyxl, sys\n"
                               "book = openpyxl.Workbook()\n"
                               "sheet = book.active\n"
                               "sheet.append(['姓名', '身份证号', '手机'])\n"
                               "sheet.append(['张三', 110105194912310021, 13800000000])\n"
                               "sheet.append(['李四', '110105491231002', 13900000000])\n"
                               "book.save(sys.argv[1])\n"),
                Path("staff.xlsx")});
  ASSERT_TRUE(python.waitForFinished(60000));
  ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
  ConfirmProposal(1, 1);
  WithFile("N13", Path("staff.xlsx"));
  ASSERT_EQ(Model()->rowCount(), 2);
  EXPECT_EQ(Shown(0, 0, Qt::ToolTipRole), "姓名：张三；手机：13800000000");
  ASSERT_EQ(desktop_.messages.size(), 1u);
  EXPECT_EQ(desktop_.messages[0].text, "有 1 个号码以数值形式保存，末几位可能已丢失。第 2 行。");
}

// Two rosters in one list: characters outside GBK kept in the tips and the
// workbook, the second table's columns matched to the first's by header text
// (a new one added at the end), every cell holding a number masked, and Save
// saying that the workbook keeps the table's columns.
TEST_F(TablesTest, TwoTablesMeetUnderOneHeaderWithEveryCharacterAndNumberMasked) {
  QProcess python;
  python.start(
      QStringLiteral(BRISALO_PYTHON),
      {QStringLiteral("-c"),
       QStringLiteral("import openpyxl, sys\n"
                      "book = openpyxl.Workbook()\n"
                      "sheet = book.active\n"
                      "sheet.append(['姓名', '身份证号码', '紧急联系人身份证号', '备注'])\n"
                      "sheet.append(['王䶮', '11010519491231002X', '110105491231002',"
                      " '😀שלום'])\n"
                      "sheet.append(['𠮷田', '110105194912310021'])\n"
                      "book.save(sys.argv[1])\n"),
       Path("first.xlsx")});
  ASSERT_TRUE(python.waitForFinished(60000));
  ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
  ConfirmProposal(1, 1);
  WithFile("N13", Path("first.xlsx"));
  ConfirmProposal(0, 1);
  Import("second.csv", "身份证号码,部门,姓名\r\n320102198001010016,财务,张𬌗\r\n");
  ASSERT_EQ(Model()->rowCount(), 3);
  EXPECT_EQ(Shown(0, 0, Qt::ToolTipRole),
            "姓名：王䶮；紧急联系人身份证号：110105491231002；备注：😀שלום");
  EXPECT_EQ(Shown(1, 0, Qt::ToolTipRole), "姓名：𠮷田");
  EXPECT_EQ(Shown(2, 0, Qt::ToolTipRole), "部门：财务；姓名：张𬌗");

  Command("ToolButton1")->trigger();
  Command("NMask")->trigger();
  WithFile("NXlsx", Path("out.xlsx"));
  const std::vector<QStringList> rows = Sheet(Path("out.xlsx"));
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0], (QStringList{"姓名", "身份证号码", "紧急联系人身份证号", "备注", "部门",
                                  "归属地", "生日", "性别", "18位身份证号码", "效验"}));
  EXPECT_EQ(rows[1],
            (QStringList{"王䶮", "110105********002X", "110105*****1002", "😀שלום", "",
                         "北京市市辖区朝阳区", "********", "女", "110105********002X", "true"}));
  EXPECT_EQ(rows[2], (QStringList{"𠮷田", "110105********0021", "", "", "", "北京市市辖区朝阳区",
                                  "********", "女", "110105********0021", "false"}));
  EXPECT_EQ(rows[3],
            (QStringList{"张𬌗", "320102********0016", "", "", "财务", "江苏省南京市玄武区",
                         "********", "男", "320102********0016", "true"}));

  WithFile("N6", Path("out.txt"));
  EXPECT_TRUE(window_->statusBar()->currentMessage().endsWith(
      "另存为只保存六列；要保留表格的其他列，请用“导出为 Excel 工作簿”。"))
      << window_->statusBar()->currentMessage().toStdString();
}

// A CSV the command line refuses is refused here too, by its row, and nothing is added.
TEST_F(TablesTest, ACsvWithANulByteIsRefusedByItsRowAsTheCommandLineRefusesIt) {
  ConfirmProposal(1, 1);
  Import("nul.csv", std::string("姓名,身份证号\r\n张三,110105194912310021\r\n李四,1\0", 57));
  EXPECT_EQ(Model()->rowCount(), 0);
  ASSERT_EQ(desktop_.messages.size(), 1u);
  EXPECT_EQ(desktop_.messages[0].icon, BoxIcon::Error);
  EXPECT_TRUE(desktop_.messages[0].text.contains("第 3 行含有 NUL 字节，不是文本。"))
      << desktop_.messages[0].text.toStdString();
}

// Workbooks of unusual form: a zip64 one reads; one nested to cost memory is
// refused at once, the box naming the file, the list unchanged.
TEST_F(TablesTest, UnusualWorkbooksReadOrAreRefusedNamingTheFile) {
  const auto make = [&](const char* kind, const char* mode, const char* name) {
    QProcess python;
    python.start(QStringLiteral(BRISALO_PYTHON),
                 {QStringLiteral(BRISALO_MAKE_TABLES), QString::fromUtf8(kind),
                  QString::fromUtf8(mode), Path(name)});
    EXPECT_TRUE(python.waitForFinished(60000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
  };
  make("zip64", "place", "zip64.xlsx");
  ConfirmProposal(0, 0);
  WithFile("N13", Path("zip64.xlsx"));
  ASSERT_EQ(Model()->rowCount(), 1);
  EXPECT_EQ(Shown(0, 0, Qt::ToolTipRole), "第 2 列：7");
  make("many", "depth", "deep.xlsx");
  WithFile("N13", Path("deep.xlsx"));
  EXPECT_EQ(Model()->rowCount(), 1);
  ASSERT_FALSE(desktop_.messages.empty());
  const QString text = desktop_.messages.back().text;
  EXPECT_TRUE(text.contains(Path("deep.xlsx")) && text.contains("XML 元素嵌套超过 256 层"))
      << text.toStdString();
}

// A roster as offices keep it: a hidden notes sheet first, a merged title
// over the header. The dialog proposes the roster and the header row under
// the title, and the import reads from there.
TEST_F(TablesTest, ARosterIsReadFromItsShownSheetUnderItsTitle) {
  QProcess python;
  python.start(QStringLiteral(BRISALO_PYTHON),
               {QStringLiteral("-c"),
                QStringLiteral("import openpyxl, sys\n"
                               "book = openpyxl.Workbook()\n"
                               "notes = book.active\n"
                               "notes.title = '说明'\n"
                               "notes.append(['110105194912310021'])\n"
                               "notes.append(['110105194912310021'])\n"
                               "roster = book.create_sheet('花名册')\n"
                               "roster.append(['2026年员工花名册'])\n"
                               "roster.merge_cells('A1:C1')\n"
                               "roster.append(['姓名', '部门', '身份证号码'])\n"
                               "roster.append(['张三', '人事部', '110105194912310021'])\n"
                               "notes.sheet_state = 'hidden'\n"
                               "book.active = 1\n"
                               "book.save(sys.argv[1])\n"),
                Path("roster.xlsx")});
  ASSERT_TRUE(python.waitForFinished(60000));
  ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
  desktop_.dialogAnswers.push_back([](QDialog& dialog) {
    const auto* sheet = dialog.findChild<QComboBox*>(QStringLiteral("Sheet"));
    EXPECT_EQ(sheet->itemText(0), "说明（隐藏）");
    EXPECT_EQ(sheet->currentText(), "花名册");
    EXPECT_EQ(dialog.findChild<QComboBox*>(QStringLiteral("Column"))->currentText(),
              "C 列：身份证号码");
    EXPECT_EQ(dialog.findChild<QComboBox*>(QStringLiteral("HeaderRow"))->currentText(), "第 2 行");
    return true;
  });
  WithFile("N13", Path("roster.xlsx"));
  ASSERT_EQ(Model()->rowCount(), 1);
  EXPECT_EQ(Shown(0, 0), "110105194912310021");
  EXPECT_EQ(Shown(0, 0, Qt::ToolTipRole), "姓名：张三；部门：人事部");
}

}  // namespace
}  // namespace brisalo
