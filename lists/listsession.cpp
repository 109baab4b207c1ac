#include "lists/listsession.h"

#include "platform/largealloc.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace brisalo {

std::size_t ListSession::PasteTable(std::string text) {
  const std::unique_ptr<TableReader> reader = TableReader::FromText(std::move(text), '\t');
  return ImportTable(*reader, ProposeTable(*reader, TableGuess()));
}

std::vector<std::size_t> RowsToDelete(std::vector<std::size_t> rows, std::size_t size) {
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  rows.erase(std::lower_bound(rows.begin(), rows.end(), size), rows.end());
  return rows;
}

TableRead ReadTableRows(TableReader& reader, const TableColumns& columns, Progress* progress,
                        const std::function<void(TableRow& header)>& start,
                        const std::function<void(TableRow& row, bool lostDigits)>& add) {
  reader.SelectSheet(columns.sheet);
  const std::size_t longBefore = reader.LongNumberCells();
  TableRead read;
  std::uint64_t rowNumber = 0;
  // Rows with numbers that lost their last digits in the spreadsheet: the
  // first are named afterwards. True when the number's own cell is one.
  const auto noteLongNumbers = [&] {
    ++rowNumber;
    const std::vector<std::size_t>& longColumns = reader.LongNumberColumns();
    if (!longColumns.empty() && read.longNumberRows.size() < kLongNumberRowsNamed)
      read.longNumberRows.push_back(rowNumber);
    return std::find(longColumns.begin(), longColumns.end(), columns.column) != longColumns.end();
  };
  Ticker ticker(progress, 0, true);
  // Rows of large cells could take more than the machine has: the import
  // stops first.
  KeptMemory kept;
  TableRow row;
  TableRow names;
  // The rows above the header (a title, a note) are neither numbers nor names.
  for (std::size_t at = 1; at <= columns.headerRow && reader.NextRow(row); ++at) {
    noteLongNumbers();
    if (at == columns.headerRow) names = std::move(row);
  }
  start(names);
  while (reader.NextRow(row)) {
    const bool lostDigits = noteLongNumbers();
    if (IsEmptyRow(row)) continue;
    kept.Add(TableRowBytes(row));
    add(row, lostDigits);
    ticker.Step();
  }
  read.longNumbers = reader.LongNumberCells() - longBefore;
  return read;
}

}  // namespace brisalo
