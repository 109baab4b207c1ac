/*
 * Keeps three things in step as commands change the list: the rows, the unrun flag and the single
 * undo step. The import paths note the list's size, append, and finish in RowsAdded, which hands
 * the undo step the old flag before raising it. Clear and DeleteRows pass the rows they take out
 * to the undo step instead. The tip, copy and export methods only read the list and what the last
 * run left in it.
 */
#include "idtool/listsession.h"

#include <cerrno>
#include <new>

#include "idtool/maskedexport.h"
#include "idtool/reasons.h"
#include "idtool/regionhistory.h"
#include "idtool/spreadsheet.h"
#include "idtool/texts.h"
#include "lists/tablecolumns.h"
#include "lists/textimport.h"
#include "platform/files.h"
#include "rules/digitshape.h"
#include "text/codepage.h"
#include "text/filltext.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace brisalo {

void EntryListSession::NewEntry() {
  undo_.Forget();
  unrunFlag_ = 1;
  entries_.Add(kPlaceholder);
}

void EntryListSession::Clear() {
  if (!entries_.Empty()) {
    // The old rows move into the undo step and a fresh list takes their place. The flag goes along
    // while it still has its old value, so this must come before it is set to 0 below. Clearing an
    // already empty list records nothing, so a second Clear leaves the first one undoable.
    undo_.Cleared(std::exchange(entries_, EntryList{}), unrunFlag_);
  } else if (undo_.Empty()) {
    // Frees the bytes of rows removed earlier; while a step can put such rows
    // back, their bytes stay with the list.
    entries_.Clear();
  }
  unrunFlag_ = 0;
}

void EntryListSession::Run(const RunOptions& options, Progress* progress) {
  undo_.Forget();
  unrunFlag_ = 0;
  entries_.Run(options, progress);
}

RunSummary EntryListSession::Summary() const {
  RunSummary summary;
  // Rows without a verdict are not counted, so rows is the sum of the other three. Of five rows
  // with one unrun, one of wrong shape, two valid and one invalid, the summary is 4 rows, 1 not
  // applicable, 2 valid, 1 invalid.
  for (std::size_t row = 0; row < entries_.Size(); ++row) {
    const std::optional<Verdict> verdict = entries_.VerdictOf(row);
    if (!verdict) continue;
    ++summary.rows;
    if (verdict->WrongShape()) {
      ++summary.notApplicable;
    } else if (verdict->Valid()) {
      ++summary.valid;
    } else {
      ++summary.invalid;
    }
  }
  return summary;
}

bool EntryListSession::EditEntry(std::size_t row, std::string_view text) {
  if (!entries_.SetEntry(row, text)) return false;
  unrunFlag_ = 1;
  return true;
}

// `before` must be the size taken just before appending, with no row removed since: the
// subtraction is unsigned and would wrap. An import that adds nothing leaves the earlier undo step
// and the flag alone.
std::size_t EntryListSession::RowsAdded(std::size_t before) {
  const std::size_t added = entries_.Size() - before;
  if (added > 0) {
    undo_.Added(before, unrunFlag_);
    unrunFlag_ = 1;
  }
  return added;
}

std::size_t EntryListSession::ImportLines(const std::vector<std::string>& lines) {
  const std::size_t before = entries_.Size();
  entries_.Append(lines);
  return RowsAdded(before);
}

std::size_t EntryListSession::ImportText(std::string bytes) {
  const std::size_t before = entries_.Size();
  entries_.AppendText(std::move(bytes));
  return RowsAdded(before);
}

std::size_t EntryListSession::PasteText(std::string_view bytes) {
  return ImportText(std::string(bytes));
}

bool EntryListSession::FitsEntryColumn(std::string_view cell) {
  // A cell that needs no cleaning is tested in place, which spares building a string for it.
  if (!CellNeedsCleaning(cell)) return HasDigitShape(cell, 15) || HasDigitShape(cell, 18);
  const std::string entry = TableCellEntry(cell);
  return HasDigitShape(entry, 15) || HasDigitShape(entry, 18);
}

const ColumnGuess& EntryListSession::EntryColumnGuess() {
  using namespace idtool_text;
  // Built on the first call and kept until the program ends, so the reference given out stays
  // valid.
  static const ColumnGuess guess{&FitsEntryColumn,
                                 {kEntryHeader1, kEntryHeader2, kEntryHeader3, kEntryHeader4}};
  return guess;
}

std::size_t EntryListSession::ImportTable(TableReader& reader, const TableColumns& columns,
                                          Progress* progress) {
  const std::size_t before = entries_.Size();
  std::size_t table = 0;
  ColumnEntries entries;
  try {
    // The header callback has to run before the row callback, as it sets the table index that each
    // row is added under.
    ReadTable(
        reader, columns, progress,
        [&](TableRow& names) {
          EntryList::TableSource source;
          source.header = std::move(names);
          source.column = columns.column;
          table = entries_.AddTable(std::move(source));
        },
        [&](const TableRowCells& row, bool lostDigits) {
          // A row too short to reach the entry column still becomes a list row, with an empty
          // cell: with column 3 and two cells in the row, the index is past the end.
          const std::string_view cell =
              columns.column < row.size() ? row[columns.column] : std::string_view();
          entries_.AddTableRow(table, row, entries.Of(cell));
          // An entry that lost its last digits in the spreadsheet says so in its tip.
          if (lostDigits) entries_.MarkLostDigits(entries_.Size() - 1);
        });
  } catch (...) {
    // The list goes back to its old length on any exception. RowsAdded has not run by then, so the
    // flag and the undo step need no repair.
    entries_.Truncate(before);
    throw;
  }
  return RowsAdded(before);
}

std::size_t EntryListSession::DeleteRows(std::vector<std::size_t> rows) {
  rows = RowsToDelete(std::move(rows), entries_.Size());
  // With nothing to delete, the earlier undo step survives.
  if (rows.empty()) return 0;
  undo_.Removed(entries_.Remove(rows), unrunFlag_);
  return rows.size();
}

bool EntryListSession::Undo() {
  if (undo_.Empty()) return false;
  undo_.Undo(entries_, unrunFlag_);
  return true;
}

std::string EntryListSession::CopyText(const std::vector<std::size_t>& rows, bool masked) const {
  std::string text;
  std::string scratch;
  for (const std::size_t row : rows) {
    for (int column = EntryList::kEntry; column < EntryList::kColumnCount; ++column) {
      // The tab goes before each cell but the first, so a line has no trailing tab; the line end
      // follows the last row too.
      if (column != EntryList::kEntry) text += '\t';
      text += SpreadsheetCell(entries_, row, column, masked, scratch);
    }
    text += '\n';
  }
  return text;
}

std::string EntryListSession::CopyHtml(const std::vector<std::size_t>& rows, bool masked) const {
  // The qualifier is needed: inside the class, the plain name would find this member and hide the
  // namespace's function.
  return brisalo::CopyHtml(entries_, rows, masked);
}

std::string EntryListSession::EntryTip(std::size_t row) const {
  const EntryList::TableSource* source = entries_.SourceOf(row);
  if (!source) return {};
  std::string tip;
  // The cell's own text where it says more than the entry (a cell outside ASCII is kept
  // whole, in UTF-8, even when it holds the entry's characters alone).
  if (const std::string_view own = entries_.SourceText(row);
      !own.empty() && own != CodePageToUtf8(entries_.Cell(row, EntryList::kEntry)))
    tip = FillText(CodePageToUtf8(idtool_text::kKeptSource), {own});
  // With the entry in column 1, kept cell 0 is column 0 and kept cell 1 is column 2. If column 2
  // has no header, its name is made from the number 3, as people count from one.
  const std::vector<std::string_view> cells = entries_.KeptCells(row);
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (cells[i].empty()) continue;
    // The cell's place in its table row: the entry's column is left out of the kept ones.
    const std::size_t column = i < source->column ? i : i + 1;
    const std::string name =
        column < source->header.size() && !source->header[column].empty()
            ? source->header[column]
            : CodePageToUtf8(FillText(idtool_text::kKeptColumn, {std::to_string(column + 1)}));
    // This also parts the cell's own text, when there is one, from the first kept cell.
    if (!tip.empty()) tip += CodePageToUtf8(idtool_text::kKeptSeparator);
    tip += name;
    tip += CodePageToUtf8(idtool_text::kKeptColon);
    tip += cells[i];
  }
  return tip;
}

bool EntryListSession::HoldsTableRows() const {
  for (std::size_t row = 0; row < entries_.Size(); ++row)
    if (entries_.SourceOf(row) != nullptr) return true;
  return false;
}

std::string EntryListSession::ValidityTip(std::size_t row) const {
  const std::optional<Verdict> verdict = entries_.VerdictOf(row);
  // An empty cell has nothing to explain.
  if (!verdict || entries_.Cell(row, EntryList::kValidity).empty()) return {};
  // The note on lost digits goes above this reason, and a line break is put between them only when
  // there is a reason.
  std::string reason =
      VerdictReason(*verdict, entries_.Cell(row, EntryList::kEntry), entries_.RunNumber(row));
  if (entries_.LostDigits(row))
    reason = std::string(idtool_text::kLostDigits) + (reason.empty() ? "" : "\n") + reason;
  return reason;
}

std::string EntryListSession::RegionTip(std::size_t row) const {
  const std::string_view number = entries_.RunNumber(row);
  const std::string_view cell = entries_.Cell(row, EntryList::kRegion);
  if (number.empty() || cell.empty()) return {};
  // The size passed is that of the entry as typed, not of the number: a 15-character entry gives
  // 15 although its number has 18 characters.
  return RegionHistoryTip(number, entries_.Cell(row, EntryList::kEntry).size(), cell);
}

std::size_t EntryListSession::ImportFile(const std::filesystem::path& file, Progress* progress) {
  // Reset first and set only once the rows are in, so a failed import never leaves the answer of
  // an earlier file.
  stoppedAtNul_ = false;
  bool nul = false;
  try {
    // The list takes all of the text or, short of memory, none of it.
    const std::size_t before = entries_.Size();
    ListText text = ReadListText(file, progress, &EntryListSession::ImportMemory);
    nul = text.stoppedAtNul;
    if (progress == nullptr) {
      entries_.AppendText(std::move(text.bytes));
    } else {
      // The rows tick from a half to the end: they take what the reading left of the bar.
      ProgressStage adding(*progress, 2 * text.done - 1, 2 * (1 - text.done));
      // The stage is laid out so that its middle falls where reading ended. With done at 0.6 it
      // starts at 0.2 and spans 0.8: a half lands on 0.6 and the end on 1.
      entries_.AppendText(std::move(text.bytes), &adding);
    }
    const std::size_t added = RowsAdded(before);
    stoppedAtNul_ = nul;
    return added;
  } catch (const std::bad_alloc&) {
    // Callers get running out of memory as an error about the file, like other failures to open
    // it.
    throw OpenError(file, EFBIG);
  } catch (const std::length_error&) {
    throw OpenError(
        file, "其中有一行超过 " + std::to_string(EntryList::LongestEntry()) + " 个字节，太长。");
  }
}

std::uint64_t EntryListSession::ExportSize(Progress* progress, bool masked) const {
  return masked ? MaskedExportSize(entries_, progress) : entries_.ExportSize(progress);
}

void EntryListSession::SaveExport(const std::filesystem::path& file, std::uint64_t size,
                                  Progress* progress, bool masked) const {
  // The size was counted beforehand, so the list must not change between ExportSize and this call.
  WriteFileAtomically(file, size, [&](const ByteWriter& write) {
    if (masked) {
      MaskedExport(entries_, write, progress);
    } else {
      entries_.Export(write, progress);
    }
  });
}

}  // namespace brisalo
