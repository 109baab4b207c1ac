#include "lists/ui/tablecolumns.h"

#include "support/faketable.h"
#include "support/guitest.h"
#include "text/codepage.h"

#include <QComboBox>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace brisalo {
namespace {

bool FitsEleven(std::string_view cell) { return cell.size() == 11; }
const ColumnGuess kEleven{&FitsEleven, {}};

testing::FakeTable TwoSheets() {
  // Cells in UTF-8 as the reader gives them, one outside GBK.
  return testing::FakeTable(
      {{"A", {{"name", "电话"}, {"王䶮", "13800000000"}, {"y", "13900000000"}}},
       {"B", {{"13800000000", "z"}, {"13900000000"}}}});
}

TEST(TableColumnsDialog, ProposesForEachSheetAndGivesTheChoice) {
  testing::EnsureApplication();
  testing::FakeTable table = TwoSheets();
  TableColumnsDialog dialog(QStringLiteral("/tmp/book.xlsx"), table, kEleven);
  auto* sheet = dialog.findChild<QComboBox*>(QStringLiteral("Sheet"));
  auto* column = dialog.findChild<QComboBox*>(QStringLiteral("Column"));
  auto* header = dialog.findChild<QComboBox*>(QStringLiteral("HeaderRow"));
  auto* preview = dialog.findChild<QTableWidget*>(QStringLiteral("Preview"));
  ASSERT_EQ(sheet->count(), 2);
  EXPECT_EQ(column->currentIndex(), 1);
  EXPECT_EQ(column->currentText(), "B 列：电话");
  EXPECT_EQ(header->currentText(), "第 1 行");
  EXPECT_EQ(header->count(), 4);  // none, and the three rows
  EXPECT_EQ(preview->rowCount(), 3);
  EXPECT_EQ(preview->item(1, 1)->text(), "13800000000");
  EXPECT_EQ(preview->item(1, 0)->text(), "王䶮");

  sheet->setCurrentIndex(1);
  EXPECT_EQ(column->currentIndex(), 0);
  EXPECT_EQ(header->currentText(), "无标题行");
  EXPECT_EQ(column->currentText(), "A 列");
  column->setCurrentIndex(1);
  header->setCurrentIndex(1);
  EXPECT_EQ(column->currentText(), "B 列：z");
  const TableColumns choice = dialog.Choice();
  EXPECT_EQ(choice.sheet, 1u);
  EXPECT_EQ(choice.column, 1u);
  EXPECT_EQ(choice.headerRow, 1u);
}

// A roster whose notes sheet comes first, hidden, and whose header stands
// under a merged title: the roster and its header row are proposed, the title
// greyed and the header in bold.
TEST(TableColumnsDialog, ProposesTheShownSheetAndTheHeaderUnderATitle) {
  testing::EnsureApplication();
  const auto cp936 = [](const char* utf8) { return Utf8ToCodePage(utf8); };
  // Sheet names in code page 936, cells in UTF-8, as the reader gives them.
  testing::FakeTable table({{cp936("说明"), {{"13800000000"}, {"13900000000"}}},
                            {cp936("花名册"),
                             {{"2026年员工花名册"},
                              {"姓名", "部门", "手机"},
                              {"张三", "人事", "13800000000"},
                              {"李四", "财务", "13900000000"}}}});
  table.SetSheetStates({true, false}, 0);
  TableColumnsDialog dialog(QStringLiteral("roster.xlsx"), table, kEleven);
  auto* sheet = dialog.findChild<QComboBox*>(QStringLiteral("Sheet"));
  auto* column = dialog.findChild<QComboBox*>(QStringLiteral("Column"));
  auto* header = dialog.findChild<QComboBox*>(QStringLiteral("HeaderRow"));
  auto* preview = dialog.findChild<QTableWidget*>(QStringLiteral("Preview"));
  EXPECT_EQ(sheet->itemText(0), "说明（隐藏）");
  EXPECT_EQ(sheet->itemText(1), "花名册");
  EXPECT_EQ(sheet->currentIndex(), 1);
  EXPECT_EQ(column->currentText(), "C 列：手机");
  EXPECT_EQ(header->currentText(), "第 2 行");
  EXPECT_TRUE(preview->item(1, 0)->font().bold());
  EXPECT_FALSE(preview->item(2, 0)->font().bold());
  EXPECT_NE(preview->item(0, 0)->foreground().color(), preview->item(2, 0)->foreground().color());
  // No header row: the columns go by their letters, and the title is read.
  header->setCurrentIndex(0);
  EXPECT_EQ(column->currentText(), "C 列");
  EXPECT_EQ(preview->item(0, 0)->foreground().color(), preview->item(2, 0)->foreground().color());
  EXPECT_EQ(dialog.Choice().headerRow, 0u);
  EXPECT_EQ(dialog.Choice().sheet, 1u);
}

// Rows of large cells: the proposal holds 8 MB of them, not a thousand rows,
// and still finds the column from them.
TEST(TableColumns, ProposesFromTheRowsThatLargeCellsLeaveRoomFor) {
  std::vector<TableRow> rows{{"note", "phone"}};
  for (int i = 0; i < 1500; ++i) rows.push_back({std::string(20 << 10, 'x'), "13800000000"});
  testing::FakeTable table({{"A", rows}});
  const std::vector<TableRow> first = ProposalRows(table);
  EXPECT_LT(first.size(), 450u);
  EXPECT_GT(first.size(), 400u);
  const TableColumns proposed = ProposeTableColumns(first, kEleven);
  EXPECT_EQ(proposed.column, 1u);
  EXPECT_EQ(proposed.headerRow, 1u);
}

TEST(TableColumnsDialog, EscapeCancels) {
  testing::EnsureApplication();
  testing::FakeTable table = TwoSheets();
  TableColumnsDialog dialog(QStringLiteral("book.csv"), table, kEleven);
  dialog.show();
  QTest::keyClick(&dialog, Qt::Key_Escape);
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  EXPECT_FALSE(dialog.isVisible());
}

}  // namespace
}  // namespace brisalo
