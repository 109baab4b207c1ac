// How a table is read into a list: the sheet, the column and the header row, and their proposal.
#pragma once

#include "formats/tables/tablereader.h"

#include <cstddef>
#include <functional>
#include <string_view>
#include <vector>

namespace brisalo {

// Tells whether a cell holds a number of the kind a tool looks for.
using CellFits = std::function<bool(std::string_view cell)>;

// How a table is read into a tool's list.
struct TableColumns {
  std::size_t sheet = 0;
  std::size_t column = 0;  // the column of the numbers
  bool header = false;     // the first row names the columns
};

// The first rows of the reader's selected sheet, as many as a proposal reads:
// enough for the first 200 filled cells of a column with a few gaps, and no
// more, so a large sheet opens at once. Leaves the reader after them.
std::vector<TableRow> ProposalRows(TableReader& reader);
// The proposal for these rows: the column whose cells fit (the first column
// when none does) and whether the first row is a header.
TableColumns ProposeTableColumns(const std::vector<TableRow>& rows, const CellFits& fits);

}  // namespace brisalo
