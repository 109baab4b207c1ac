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
  // Cells in UTF-8 as the reader gives them, one outside GBK.
  return testing::FakeTable(
      {{"A", {{"name", "电话"}, {"王䶮", "13800000000"}, {"y", "13900000000"}}},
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
  EXPECT_EQ(column->currentText(), "B 列：电话");
  EXPECT_TRUE(header->isChecked());
  EXPECT_EQ(preview->rowCount(), 3);
  EXPECT_EQ(preview->item(1, 1)->text(), "13800000000");
  EXPECT_EQ(preview->item(1, 0)->text(), "王䶮");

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
