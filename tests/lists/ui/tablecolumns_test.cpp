#include "lists/ui/tablecolumns.h"

#include "support/faketable.h"
#include "support/guitest.h"

#include <QCheckBox>
#include <QComboBox>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace brisalo {
namespace {

bool FitsEleven(std::string_view cell) { return cell.size() == 11; }

testing::FakeTable TwoSheets() {
  return testing::FakeTable({{"A", {{"name", "phone"}, {"x", "13800000000"}, {"y", "13900000000"}}},
                             {"B", {{"13800000000", "z"}, {"13900000000"}}}});
}

TEST(TableColumnsDialog, ProposesForEachSheetAndGivesTheChoice) {
  testing::EnsureApplication();
  testing::FakeTable table = TwoSheets();
  TableColumnsDialog dialog(QStringLiteral("/tmp/book.xlsx"), table, &FitsEleven);
  auto* sheet = dialog.findChild<QComboBox*>(QStringLiteral("Sheet"));
  auto* column = dialog.findChild<QComboBox*>(QStringLiteral("Column"));
  auto* header = dialog.findChild<QCheckBox*>(QStringLiteral("Header"));
  auto* preview = dialog.findChild<QTableWidget*>(QStringLiteral("Preview"));
  ASSERT_EQ(sheet->count(), 2);
  EXPECT_EQ(column->currentIndex(), 1);
  EXPECT_EQ(column->currentText(), "B 列：phone");
  EXPECT_TRUE(header->isChecked());
  EXPECT_EQ(preview->rowCount(), 3);
  EXPECT_EQ(preview->item(1, 1)->text(), "13800000000");

  sheet->setCurrentIndex(1);
  EXPECT_EQ(column->currentIndex(), 0);
  EXPECT_FALSE(header->isChecked());
  EXPECT_EQ(column->currentText(), "A 列");
  column->setCurrentIndex(1);
  header->setChecked(true);
  const TableColumns choice = dialog.Choice();
  EXPECT_EQ(choice.sheet, 1u);
  EXPECT_EQ(choice.column, 1u);
  EXPECT_TRUE(choice.header);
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
  const TableColumns proposed = ProposeTableColumns(first, &FitsEleven);
  EXPECT_EQ(proposed.column, 1u);
  EXPECT_TRUE(proposed.header);
}

TEST(TableColumnsDialog, EscapeCancels) {
  testing::EnsureApplication();
  testing::FakeTable table = TwoSheets();
  TableColumnsDialog dialog(QStringLiteral("book.csv"), table, &FitsEleven);
  dialog.show();
  QTest::keyClick(&dialog, Qt::Key_Escape);
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  EXPECT_FALSE(dialog.isVisible());
}

}  // namespace
}  // namespace brisalo
