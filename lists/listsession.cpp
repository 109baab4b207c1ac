#include "lists/listsession.h"

#include "lists/tablecolumns.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace brisalo {

std::size_t ListSession::PasteTable(std::string text) {
  const std::unique_ptr<TableReader> reader = TableReader::FromText(std::move(text), '\t');
  const TableColumns proposed = ProposeTableColumns(
      ProposalRows(*reader), [this](std::string_view cell) { return FitsColumn(cell); });
  return ImportTable(*reader, 0, proposed.column, proposed.header);
}

std::vector<std::size_t> RowsToDelete(std::vector<std::size_t> rows, std::size_t size) {
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  rows.erase(std::lower_bound(rows.begin(), rows.end(), size), rows.end());
  return rows;
}

std::size_t ReadTableRows(TableReader& reader, std::size_t sheet, bool header, Progress* progress,
                          const std::function<void(TableRow& header)>& start,
                          const std::function<void(TableRow& row)>& add) {
  reader.SelectSheet(sheet);
  const std::size_t longBefore = reader.LongNumberCells();
  Ticker ticker(progress, 0, true);
  TableRow row;
  TableRow names;
  if (header) reader.NextRow(names);
  start(names);
  while (reader.NextRow(row)) {
    if (std::all_of(row.begin(), row.end(), [](const std::string& cell) { return cell.empty(); }))
      continue;
    add(row);
    ticker.Step();
  }
  return reader.LongNumberCells() - longBefore;
}

}  // namespace brisalo
