// The one proposal of where a table's numbers stand: the sheet, the column and
// the header row, from the first rows and what a tool looks for; and a table
// cell read as an entry.
#pragma once

#include "formats/tables/tablereader.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace brisalo {

// Tells whether a cell holds a number of the kind a tool looks for.
using CellFits = std::function<bool(std::string_view cell)>;

// What a tool looks for in a table: cells that fit (UTF-8, as read), and the
// header texts (code page 936) that name such a column, which win over the
// cells' count.
struct ColumnGuess {
  CellFits fits;
  std::vector<std::string_view> headers;
};

// How a table is read into a tool's list.
struct TableColumns {
  std::size_t sheet = 0;
  std::size_t column = 0;  // the column of the numbers
  // The row that names the columns, counted from 1 as the sheet shows it;
  // 0 when none does. The rows above it are neither entries nor names.
  std::size_t headerRow = 0;
};

// Non-empty rows at the top of a sheet that a header row is looked for in.
inline constexpr std::size_t kHeaderRowsLooked = 20;

// Whether a row has no filled cell: it is neither an entry nor a header.
bool IsEmptyRow(const TableRow& row);

// The first rows of the reader's selected sheet, as many as a proposal reads:
// enough for the first 200 filled cells of a column with a few gaps, and
// about 8 MB of cells at most, so a large sheet opens at once in bounded
// memory. Leaves the reader after them.
std::vector<TableRow> ProposalRows(TableReader& reader);

// The column of these rows whose cells fit: one a header text of the guess
// names (among those the one with the most fitting cells), else the one with
// the most fitting cells among those where at least half of the first 200
// filled cells fit; -1 when none does.
int ProposeColumn(const std::vector<TableRow>& rows, const ColumnGuess& guess);
// The header row (from 1; 0 for none) for the numbers in `column`: a row a
// header text of the guess names in that column, else the first of the first
// 20 non-empty rows whose cell in the column holds no digit and whose next
// filled cell in the column fits; failing that, the first non-empty row when
// its cell holds no digit.
std::size_t ProposeHeaderRow(const std::vector<TableRow>& rows, std::size_t column,
                             const ColumnGuess& guess);
// The proposal for one sheet's first rows (`sheet` left 0): the column whose
// cells fit (the first when none does) and its header row.
TableColumns ProposeTableColumns(const std::vector<TableRow>& rows, const ColumnGuess& guess);
// The proposal for a whole table: the active sheet when it is shown and has a
// fitting column, else the shown sheet with the most fitting cells in its first
// rows (the active one when none has any); hidden sheets never. Leaves that
// sheet selected with its first rows read, which go to `rows` when given.
TableColumns ProposeTable(TableReader& reader, const ColumnGuess& guess,
                          std::vector<TableRow>* rows = nullptr);

// A table's cell (UTF-8, as the reader gives it) as the entry it holds, in
// code page 936: white space around it (space, tab, U+3000; a no-break space
// reads as a space) and one leading apostrophe go, full-width digits and Ｘ/ｘ
// become ASCII. Other text stays.
std::string TableCellEntry(std::string_view cell);
// Whether TableCellEntry would change the cell: false for the common cell
// (ASCII without blanks around it), which then needs no copy.
bool CellNeedsCleaning(std::string_view cell);
// TableCellEntry without a copy where the cell needs no cleaning; the view is
// valid until the next use of `scratch`.
std::string_view Utf8CellEntry(std::string_view utf8, std::string& scratch);

// Utf8CellEntry over a column's cells, one after another: a text that needs
// cleaning and comes again in the next cells (a placeholder, the same note
// down the column) is cleaned once.
class ColumnEntries {
 public:
  // The view is valid until the next call.
  std::string_view Of(std::string_view cell) {
    if (!CellNeedsCleaning(cell)) return cell;
    if (cell != cell_) {
      entry_ = TableCellEntry(cell);
      cell_.assign(cell);
    }
    return entry_;
  }

 private:
  std::string cell_, entry_;
};

}  // namespace brisalo
