#include "lists/tablecolumns.h"

namespace brisalo {
namespace {

constexpr std::size_t kProposalRows = 1000;
// The bytes of rows it holds at most, past the first row: the longest record
// a table's reader takes. Rows of large cells then propose from fewer rows.
constexpr std::size_t kProposalBytes = std::size_t{8} << 20;

}  // namespace

std::vector<TableRow> ProposalRows(TableReader& reader) {
  std::vector<TableRow> rows;
  TableRow row;
  std::size_t bytes = 0;
  while (rows.size() < kProposalRows && bytes < kProposalBytes && reader.NextRow(row)) {
    for (const std::string& cell : row) bytes += cell.size();
    rows.push_back(row);
  }
  return rows;
}

TableColumns ProposeTableColumns(const std::vector<TableRow>& rows, const CellFits& fits) {
  TableColumns proposed;
  const int column = ProposeColumn(rows, fits);
  proposed.column = column < 0 ? 0 : static_cast<std::size_t>(column);
  proposed.header = FirstRowIsHeader(rows, static_cast<int>(proposed.column));
  return proposed;
}

}  // namespace brisalo
