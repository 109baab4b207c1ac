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

std::size_t ReadTableRows(TableReader& reader, const TableColumns& columns, Progress* progress,
                          const std::function<void(TableRow& header)>& start,
                          const std::function<void(TableRow& row)>& add) {
  reader.SelectSheet(columns.sheet);
  const std::size_t longBefore = reader.LongNumberCells();
  Ticker ticker(progress, 0, true);
  // Rows of large cells could take more than the machine has: the import
  // stops first.
  KeptMemory kept;
  TableRow row;
  TableRow names;
  for (std::size_t at = 1; at <= columns.headerRow && reader.NextRow(row); ++at)
    if (at == columns.headerRow) names = std::move(row);
  start(names);
  while (reader.NextRow(row)) {
    if (IsEmptyRow(row)) continue;
    kept.Add(TableRowBytes(row));
    add(row);
    ticker.Step();
  }
  return reader.LongNumberCells() - longBefore;
}

}  // namespace brisalo
