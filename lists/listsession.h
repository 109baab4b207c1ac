// The session of a list window apart from its widgets, as both tools give it.
#pragma once

#include "formats/tables/tablereader.h"
#include "lists/tablecolumns.h"
#include "platform/progress.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace brisalo {

// What the table loop met: numeric cells of 16 digits or more, and the first
// rows of the sheet (from 1, at most kLongNumberRowsNamed) that held them.
struct TableRead {
  std::size_t longNumbers = 0;
  std::vector<std::uint64_t> longNumberRows;
};

// A table row as the table loop hands it over: its cells, valid during the call.
using TableRowCells = std::vector<std::string_view>;

// The table loop of both tools' imports: selects the sheet, gives its header
// row to `start` (an empty row without one), then each following row that has
// a cell to `add` (the reader reading on meanwhile, on another core where the
// process has one), with whether the number's own cell was such a long number,
// ticking `progress` by rows (a reader shows no length ahead), so that Esc can
// stop it with WorkStopped. Rows that would take more memory than the machine
// has stop it first with std::bad_alloc (KeptMemory).
TableRead ReadTableRows(TableReader& reader, const TableColumns& columns, Progress* progress,
                        const std::function<void(TableRow& header)>& start,
                        const std::function<void(const TableRowCells& row, bool lostDigits)>& add);

// A tool's list and what its window's commands do on it: imports, pastes,
// Delete and its Undo, and the texts of its copies. Rows come in code page 936.
// The list model of both tools works through it.
class ListSession {
 public:
  virtual ~ListSession() = default;

  // The rows of the list.
  virtual std::size_t Size() const = 0;
  // Rows for the lines of a text list file read whole first (ReadListText):
  // one that cannot be read, or that the memory could not hold, adds nothing
  // and throws FileOpenError; stopped through `progress`, it adds nothing and
  // throws WorkStopped. Gives the rows added.
  virtual std::size_t ImportFile(const std::filesystem::path& file,
                                 Progress* progress = nullptr) = 0;
  // Whether the last import ended at a NUL, with the rest of its file unread.
  virtual bool ImportStoppedAtNul() const = 0;
  // Rows for the rows of the reader's sheet that have a cell, from the row
  // after the header row (or the first, without one; the rows above the header
  // are neither numbers nor names), the number in the column. A table that
  // turns out bad midway adds nothing (TableError passes through); stopped
  // through `progress`, it adds nothing and throws WorkStopped.
  virtual std::size_t ImportTable(TableReader& reader, const TableColumns& columns,
                                  Progress* progress = nullptr) = 0;
  // Numeric cells of 16 digits or more the last table import met, and the
  // first rows of the sheet (from 1) that held them.
  std::size_t ImportLongNumbers() const { return tableRead_.longNumbers; }
  const std::vector<std::uint64_t>& ImportLongNumberRows() const {
    return tableRead_.longNumberRows;
  }
  // What the column of a table's numbers is proposed by: the cells of the
  // tool's kind, and the header texts that name such a column.
  virtual const ColumnGuess& TableGuess() const = 0;
  // Pasted text becomes rows as an imported file's bytes would.
  virtual std::size_t PasteText(std::string_view bytes) = 0;
  // A pasted range of rows whose cells are separated by tabs (what a
  // spreadsheet copies), as delimited text in an encoding the text import
  // finds: read as a table's rows, the column and header proposed.
  std::size_t PasteTable(std::string text);
  // Removes these rows (any order; repeats and rows past the end ignored);
  // gives the number removed.
  virtual std::size_t DeleteRows(std::vector<std::size_t> rows) = 0;
  // Takes back the last step; false when there is none.
  virtual bool Undo() = 0;
  virtual bool CanUndo() const = 0;
  // The rows' cells, tab-separated, a line each, and the same rows as the
  // clipboard's HTML table; `masked` hides the numbers as the tool's exports do.
  virtual std::string CopyText(const std::vector<std::size_t>& rows, bool masked) const = 0;
  virtual std::string CopyHtml(const std::vector<std::size_t>& rows, bool masked) const = 0;

 protected:
  // An import's table loop (ReadTableRows), what it met kept for ImportLongNumbers.
  void ReadTable(TableReader& reader, const TableColumns& columns, Progress* progress,
                 const std::function<void(TableRow& header)>& start,
                 const std::function<void(const TableRowCells& row, bool lostDigits)>& add) {
    tableRead_ = {};
    tableRead_ = ReadTableRows(reader, columns, progress, start, add);
  }

 private:
  TableRead tableRead_;
};

// The rows of a Delete as a list takes them: ascending, each once, and only
// those below `size`.
std::vector<std::size_t> RowsToDelete(std::vector<std::size_t> rows, std::size_t size);

}  // namespace brisalo
