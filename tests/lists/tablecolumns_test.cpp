// The proposal of a table's sheet, column and header row, and a cell read as an entry.
#include "lists/tablecolumns.h"

#include "support/faketable.h"
#include "text/codepage.h"
#include "text/textform.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brisalo {
namespace {

using Rows = std::vector<TableRow>;

// Test texts are UTF-8 in the source, as tables give them.
TableRow Row(std::initializer_list<const char*> cells) {
  return TableRow(cells.begin(), cells.end());
}

const std::string kId = "110105194912310021";

bool Fits18(std::string_view cell) {
  return cell.size() == 18 && cell.find_first_not_of("0123456789X") == std::string_view::npos;
}

ColumnGuess IdGuess() {
  static const std::vector<std::string> words{Utf8ToCodePage("身份证号码"),
                                              Utf8ToCodePage("身份证号")};
  return {&Fits18, {words[0], words[1]}};
}

TEST(ProposeTableColumns, FindsTheColumnAndTheHeaderRow) {
  const char* id = kId.c_str();
  struct Case {
    const char* what;
    Rows rows;
    int column;  // -1: none fits
    std::size_t headerRow;
  } const cases[] = {
      {"header", {Row({"姓名", "证号"}), Row({"a", id}), Row({"b", id})}, 1, 1},
      {"no header", {Row({"a", id})}, 1, 0},
      {"header over one row", {Row({"姓名", "证号"}), Row({"a", id})}, 1, 1},
      {"a third fits: too few", {Row({id, "1"}), Row({"x", "2"}), Row({"y", "3"})}, -1, 0},
      {"gaps before the column", {Row({"", "", id}), Row({"", "", id})}, 2, 0},
      {"nothing", {}, -1, 0},
      {"title and note above the header",
       {Row({"2026年员工花名册"}), Row({}), Row({"（内部资料）"}), Row({"姓名", "部门", "证号"}),
        Row({"a", "人事", id}), Row({"b", "财务", id})},
       2,
       4},
      {"a title over the column is not the header",
       {Row({"", "", "花名册"}), Row({"姓名", "部门", "证号"}), Row({"a", "x", id}),
        Row({"b", "y", id})},
       2,
       2},
      {"a blank number under the header",
       {Row({"姓名", "证号"}), Row({"a"}), Row({"b", id}), Row({"c", id})},
       1,
       1},
      {"no numbers below: the first row names the columns",
       {Row({"姓名", "证号"}), Row({"a", "无"})},
       -1,
       1},
      // A header text names the column, even over more fitting cells elsewhere
      // and over cells too messy to fit.
      {"named column wins",
       {Row({"紧急联系人", "身份证号码"}), Row({id, "11010519491231002"}), Row({id, id})},
       1,
       1},
      {"named with blanks around it",
       {Row({"备注"}), Row({"姓名", " 身份证号 "}), Row({"a", "待补"}), Row({"b", "待补"})},
       1,
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ProposeColumn(c.rows, IdGuess()), c.column);
    const TableColumns proposed = ProposeTableColumns(c.rows, IdGuess());
    EXPECT_EQ(proposed.column, c.column < 0 ? 0u : static_cast<std::size_t>(c.column));
    EXPECT_EQ(proposed.headerRow, c.headerRow);
  }
}

// The header row is looked for among the first 20 non-empty rows only.
TEST(ProposeTableColumns, LooksForTheHeaderInTheFirstTwentyRows) {
  Rows rows;
  for (int i = 0; i < 20; ++i) rows.push_back(Row({"说明", "1"}));
  rows.push_back(Row({"姓名", "证号"}));
  for (int i = 0; i < 30; ++i) rows.push_back({"a", kId});
  EXPECT_EQ(ProposeTableColumns(rows, IdGuess()).headerRow, 0u);
  rows.erase(rows.begin());
  EXPECT_EQ(ProposeTableColumns(rows, IdGuess()).headerRow, 20u);
}

TEST(ProposeTable, TakesTheActiveSheetElseTheShownOneWithMostNumbers) {
  const TableRow numbers{"a", kId}, text = Row({"说明", "文字"});
  using Sheet = testing::FakeTable::Sheet;
  struct Case {
    const char* what;
    std::vector<Sheet> sheets;
    std::vector<bool> hidden;
    std::size_t active;
    std::size_t sheet;
  } const cases[] = {
      {"the active sheet fits", {{"A", {numbers, numbers}}, {"B", {numbers}}}, {}, 1, 1},
      {"the active sheet has no numbers",
       {{"说明", {text}}, {"A", {numbers}}, {"B", {numbers, numbers}}},
       {},
       0,
       2},
      {"a hidden notes sheet first, never proposed",
       {{"说明", {numbers, numbers, numbers}}, {"花名册", {numbers}}},
       {true, false},
       0,
       1},
      {"a hidden sheet said active",
       {{"说明", {numbers}}, {"花名册", {text}}, {"表", {text}}},
       {true, false, false},
       0,
       1},
      {"no sheet has numbers", {{"A", {text}}, {"B", {text}}}, {}, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::FakeTable table(c.sheets);
    table.SetSheetStates(c.hidden, c.active);
    Rows rows;
    const TableColumns proposed = ProposeTable(table, IdGuess(), &rows);
    EXPECT_EQ(proposed.sheet, c.sheet);
    EXPECT_EQ(rows, c.sheets[c.sheet].rows);
    // The proposed sheet is left selected, after the rows given.
    TableRow row;
    EXPECT_FALSE(table.NextRow(row));
  }
}

// A cell of digits needs no cleaning; one byte outside ASCII anywhere in it,
// at any length, makes it need its code page 936 entry.
TEST(TableCellEntry, AnyByteOutsideAsciiMakesACellNeedCleaning) {
  for (std::size_t size = 1; size <= 40; ++size) {
    std::string cell(size, '1');
    EXPECT_FALSE(CellNeedsCleaning(cell)) << size;
    for (std::size_t at = 0; at < size; ++at) {
      cell[at] = '\x80';
      EXPECT_TRUE(CellNeedsCleaning(cell)) << size << " " << at;
      cell[at] = '1';
    }
  }
}

TEST(TableCellEntry, TakesTheBlanksAndTheApostropheAwayAndMakesDigitsAscii) {
  struct Case {
    const char* cell;  // UTF-8
    const char* entry;
  } const cases[] = {
      {"110105194912310021", "110105194912310021"},
      {" 110105194912310021\t", "110105194912310021"},
      {"\t11010519491231002X", "11010519491231002X"},
      {"'110105194912310021", "110105194912310021"},
      {" '110105194912310021 ", "110105194912310021"},
      {"''110105194912310021", "'110105194912310021"},  // one apostrophe only
      {"\u3000110105194912310021\u3000", "110105194912310021"},
      {"１１０１０５１９４９１２３１００２Ｘ", "11010519491231002X"},
      {"11010519491231002ｘ", "11010519491231002x"},
      {"1101 0519", "1101 0519"},  // inner blanks stay
      {"张 三", "张 三"},
      {"  ", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cell);
    // The cell as the reader gives it (UTF-8), the entry in code page 936.
    const std::string cell = c.cell;
    EXPECT_EQ(TableCellEntry(cell), Utf8ToCodePage(c.entry));
    EXPECT_EQ(CellNeedsCleaning(cell), cell != c.entry || !IsAscii(cell));
  }
  // Down a column, each cell met twice in a row: the same entries.
  ColumnEntries column;
  for (const Case& c : cases)
    for (int twice = 0; twice < 2; ++twice)
      EXPECT_EQ(column.Of(c.cell), Utf8ToCodePage(c.entry)) << c.cell;
  // A no-break space, which code page 936 lacks, reads as a space in a table.
  for (const std::string& text :
       {"\xC2\xA0" + kId + "\xC2\xA0,x\n", "\xEF\xBB\xBF\xC2\xA0" + kId + ",x\n"}) {
    TableRow row;
    ASSERT_TRUE(TableReader::FromText(text)->NextRow(row));
    EXPECT_EQ(TableCellEntry(row[0]), kId);
  }
  // A two-byte character whose second byte is a blank's first stays whole.
  EXPECT_EQ(TableCellEntry("啊\u3000"), Utf8ToCodePage("啊"));
}

}  // namespace
}  // namespace brisalo
