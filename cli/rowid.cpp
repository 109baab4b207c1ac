// The row path of `brisalo id`: a batch's entries checked and written with their cells.
#include "cli/inputrows.h"

namespace brisalo::cli::rows {

void ProcessId(const Layout& layout, Batch& batch) {
  InputRows input(layout, batch, true);
  EntryList entries;
  const std::size_t count = input.Count();
  if (count > 0 && entries.AppendText(input.NumberLines()) != count)
    throw std::logic_error("Rows lost between the records and the entry list");
  RunOptions options;
  options.regionHistory = layout.history;
  entries.Run(options);
  RowWriter writer(layout, batch);
  std::string scratch, cellScratch;
  std::vector<std::string_view> entry(1);
  for (std::size_t row = 0; row < count; ++row) {
    if (layout.invalid && entries.Cell(row, EntryList::kValidity) == "true") continue;
    // A plain list's lines are the entries as they were read.
    if (input.WholeLines()) entry[0] = entries.Cell(row, EntryList::kEntry);
    const auto& cells = input.WholeLines() ? entry : input.Cells(row);
    std::string_view masked;
    if (layout.mask) masked = SpreadsheetCell(entries, row, EntryList::kEntry, true, scratch);
    PutInputCells(layout, cells, input.Cp936(), masked, writer, cellScratch);
    for (int column = EntryList::kRegion; column < EntryList::kColumnCount; ++column) {
      const std::string_view cell = layout.mask
                                        ? SpreadsheetCell(entries, row, column, true, scratch)
                                        : entries.Cell(row, column);
      // Region names and the sexes live on; the rest is ASCII.
      if (column == EntryList::kRegion || column == EntryList::kSex) {
        writer.LastingCell(cell);
      } else {
        writer.Cell(cell, true);
      }
    }
    PutExtraCells(layout, cells, input.Cp936(), writer, cellScratch);
    writer.EndRow();
  }
  batch.records = count;
}

}  // namespace brisalo::cli::rows
