#include "lists/tablecolumns.h"

namespace brisalo {
namespace {

constexpr std::size_t kProposalRows = 1000;

}  // namespace

std::vector<TableRow> ProposalRows(TableReader& reader) {
  std::vector<TableRow> rows;
  TableRow row;
  while (rows.size() < kProposalRows && reader.NextRow(row)) rows.push_back(row);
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
