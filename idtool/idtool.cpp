#include "idtool/idtool.h"

#include <cerrno>
#include <new>

#include "idtool/maskedexport.h"
#include "idtool/reasons.h"
#include "idtool/regionhistory.h"
#include "idtool/spreadsheet.h"
#include "idtool/texts.h"
#include "lists/tablecolumns.h"
#include "platform/files.h"
#include "rules/digitshape.h"
#include "text/codepage.h"
#include "text/filltext.h"
#include "text/textform.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace brisalo {

void IdTool::NewEntry() {
  // The new row does not pass through RowsAdded, so it makes no step of its own and the earlier
  // one is dropped.
  undo_.Forget();
  unrunFlag_ = 1;
  entries_.Add(kPlaceholder);
}

void IdTool::Clear() {
  if (!entries_.Empty()) {
    // The whole list moves into the step and an empty one takes its place; the flag goes along
    // with its old value, as it is zeroed only at the end. Clearing a list that is already empty
    // records nothing, so the step before it can still be taken back.
    undo_.Cleared(std::exchange(entries_, EntryList{}), unrunFlag_);
  } else if (undo_.Empty()) {
    // Frees the bytes of rows removed earlier; while a step can put such rows
    // back, their bytes stay with the list.
    entries_.Clear();
  }
  unrunFlag_ = 0;
}

void IdTool::Run(const RunOptions& options, Progress* progress) {
  undo_.Forget();
  unrunFlag_ = 0;
  entries_.Run(options, progress);
}

// The shape is tested before validity, so a wrongly shaped row is not counted as invalid too, and
// `rows` is the sum of the other three. Five rows, of which one has no results, one a wrong shape
// and two are valid, give rows 4, notApplicable 1, valid 2, invalid 1.
RunSummary IdTool::Summary() const {
  RunSummary summary;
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

bool IdTool::EditEntry(std::size_t row, std::string_view text) {
  if (!entries_.SetEntry(row, text)) return false;
  unrunFlag_ = 1;
  return true;
}

// `before` must be read ahead of the append, and the list must not have shrunk since, as the
// subtraction is unsigned. A list grown from 3 rows to 5 gives 2 and a step that starts at row 3.
// With no growth, both the earlier step and the flag stay.
std::size_t IdTool::RowsAdded(std::size_t before) {
  const std::size_t added = entries_.Size() - before;
  if (added > 0) {
    undo_.Added(before, unrunFlag_);
    unrunFlag_ = 1;
  }
  return added;
}

std::size_t IdTool::ImportLines(const std::vector<std::string>& lines) {
  const std::size_t before = entries_.Size();
  entries_.Append(lines);
  return RowsAdded(before);
}

std::size_t IdTool::ImportText(std::string bytes) {
  const std::size_t before = entries_.Size();
  entries_.AppendText(std::move(bytes));
  return RowsAdded(before);
}

std::size_t IdTool::PasteText(std::string_view bytes) { return ImportText(std::string(bytes)); }

bool IdTool::FitsEntryColumn(std::string_view cell) {
  if (!CellNeedsCleaning(cell)) return HasDigitShape(cell, 15) || HasDigitShape(cell, 18);
  const std::string entry = TableCellEntry(cell);
  return HasDigitShape(entry, 15) || HasDigitShape(entry, 18);
}

const ColumnGuess& IdTool::EntryColumnGuess() {
  using namespace idtool_text;
  static const ColumnGuess guess{&FitsEntryColumn,
                                 {kEntryHeader1, kEntryHeader2, kEntryHeader3, kEntryHeader4}};
  return guess;
}

std::size_t IdTool::ImportTable(TableReader& reader, const TableColumns& columns,
                                Progress* progress) {
  longNumbers_ = 0;
  longNumberRows_.clear();
  const std::size_t before = entries_.Size();
  reader.SelectSheet(columns.sheet);
  const std::size_t longBefore = reader.LongNumberCells();
  std::vector<std::uint64_t> longRows;
  std::uint64_t rowNumber = 0;
  // Rows with numbers that lost their last digits in the spreadsheet: the
  // first are named afterwards, and an entry that is one says so in its tip.
  const auto noteLongNumbers = [&] {
    ++rowNumber;
    const std::vector<std::size_t>& longColumns = reader.LongNumberColumns();
    if (!longColumns.empty() && longRows.size() < kLongNumberRowsNamed)
      longRows.push_back(rowNumber);
    return std::find(longColumns.begin(), longColumns.end(), columns.column) != longColumns.end();
  };
  // A reader shows no length ahead: the ticks count rows, so Esc can stop it.
  Ticker ticker(progress, 0, true);
  try {
    // Rows of large cells could take more than the machine has: the import
    // stops first, the list as it was.
    KeptMemory kept;
    TableRow row;
    EntryList::TableSource source;
    source.column = columns.column;
    // The rows above the header (a title, a note) are neither entries nor names.
    for (std::size_t at = 1; at <= columns.headerRow && reader.NextRow(row); ++at) {
      noteLongNumbers();
      if (at == columns.headerRow) source.header = std::move(row);
    }
    const std::size_t table = entries_.AddTable(std::move(source));
    std::string entry;
    while (reader.NextRow(row)) {
      const bool lostDigits = noteLongNumbers();
      if (IsEmptyRow(row)) continue;
      kept.Add(TableRowBytes(row));
      const std::string_view cell =
          columns.column < row.size() ? std::string_view(row[columns.column]) : "";
      if (CellNeedsCleaning(cell)) {
        entry = TableCellEntry(cell);
        entries_.AddTableRow(table, row, entry);
      } else {
        entries_.AddTableRow(table, row);
      }
      if (lostDigits) entries_.MarkLostDigits(entries_.Size() - 1);
      ticker.Step();
    }
  } catch (...) {
    entries_.Truncate(before);
    throw;
  }
  longNumbers_ = reader.LongNumberCells() - longBefore;
  longNumberRows_ = std::move(longRows);
  return RowsAdded(before);
}

std::size_t IdTool::PasteTable(std::string text) {
  const std::unique_ptr<TableReader> reader = TableReader::FromText(std::move(text), '\t');
  return ImportTable(*reader, ProposeTable(*reader, EntryColumnGuess()));
}

std::size_t IdTool::DeleteRows(std::vector<std::size_t> rows) {
  // Each step relies on the one before: unique drops only neighbouring duplicates, and lower_bound
  // needs sorted rows. With 8 rows in the list, {7, 2, 2, 9} becomes {2, 7, 9} and then {2, 7}. If
  // nothing is left, the earlier undo step survives.
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  rows.erase(std::lower_bound(rows.begin(), rows.end(), entries_.Size()), rows.end());
  if (rows.empty()) return 0;
  undo_.Removed(entries_.Remove(rows), unrunFlag_);
  return rows.size();
}

bool IdTool::Undo() {
  if (undo_.Empty()) return false;
  undo_.Undo(entries_, unrunFlag_);
  return true;
}

std::string IdTool::CopyText(const std::vector<std::size_t>& rows, bool masked) const {
  std::string text;
  std::string scratch;
  for (const std::size_t row : rows) {
    for (int column = EntryList::kEntry; column < EntryList::kColumnCount; ++column) {
      if (column != EntryList::kEntry) text += '\t';
      text += SpreadsheetCell(entries_, row, column, masked, scratch);
    }
    text += '\n';
  }
  return text;
}

std::string IdTool::EntryTip(std::size_t row) const {
  const EntryList::TableSource* source = entries_.SourceOf(row);
  if (!source) return {};
  std::string tip;
  // The cell's own text where it says more than the entry (a cell outside ASCII is kept
  // whole, in UTF-8, even when it holds the entry's characters alone).
  if (const std::string_view own = entries_.SourceText(row);
      !own.empty() && own != CodePageToUtf8(entries_.Cell(row, EntryList::kEntry)))
    tip = FillText(CodePageToUtf8(idtool_text::kKeptSource), {own});
  const std::vector<std::string_view> cells = entries_.KeptCells(row);
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (cells[i].empty()) continue;
    // The cell's place in its table row: the entry's column is left out of the kept ones.
    const std::size_t column = i < source->column ? i : i + 1;
    const std::string name =
        column < source->header.size() && !source->header[column].empty()
            ? source->header[column]
            : CodePageToUtf8(FillText(idtool_text::kKeptColumn, {std::to_string(column + 1)}));
    if (!tip.empty()) tip += CodePageToUtf8(idtool_text::kKeptSeparator);
    tip += name;
    tip += CodePageToUtf8(idtool_text::kKeptColon);
    tip += cells[i];
  }
  return tip;
}

bool IdTool::HoldsTableRows() const {
  for (std::size_t row = 0; row < entries_.Size(); ++row)
    if (entries_.SourceOf(row) != nullptr) return true;
  return false;
}

std::string IdTool::ValidityTip(std::size_t row) const {
  const std::optional<Verdict> verdict = entries_.VerdictOf(row);
  // An empty cell has nothing to explain.
  if (!verdict || entries_.Cell(row, EntryList::kValidity).empty()) return {};
  std::string reason =
      VerdictReason(*verdict, entries_.Cell(row, EntryList::kEntry), entries_.RunNumber(row));
  if (entries_.LostDigits(row))
    reason = std::string(idtool_text::kLostDigits) + (reason.empty() ? "" : "\n") + reason;
  return reason;
}

std::string IdTool::RegionTip(std::size_t row) const {
  const std::string_view number = entries_.RunNumber(row);
  const std::string_view cell = entries_.Cell(row, EntryList::kRegion);
  if (number.empty() || cell.empty()) return {};
  return RegionHistoryTip(number, entries_.Cell(row, EntryList::kEntry).size(), cell);
}

namespace {

// One stage of an import on the whole import's bar: a stage's fraction f is
// shown as from + scale * f.
class Stage final : public Progress {
 public:
  Stage(Progress& whole, double from, double scale)
      : Progress(whole.Stride()), whole_(whole), from_(from), scale_(scale) {}
  bool Tick(std::uint64_t rows, double fraction) override {
    // The whole bar's answer is passed back, so a stop asked for there reaches the work of this
    // stage.
    return whole_.Tick(rows, from_ + scale_ * fraction);
  }

 private:
  Progress& whole_;
  double from_, scale_;
};

}  // namespace

std::size_t IdTool::ImportFile(const std::filesystem::path& file, Progress* progress,
                               TextConverter convert) {
  stoppedAtNul_ = false;
  bool nul = false;
  try {
    // The list takes all of the text or, short of memory, none of it.
    const std::size_t before = entries_.Size();
    LargeTextRead how;
    how.progress = progress;
    how.stoppedAtNul = &nul;
    how.utf16Nul = convert != nullptr;
    how.memoryFor = &IdTool::ImportMemory;
    LargeBytes bytes = ReadLargeTextFile(file, how);
    const bool converted =
        convert != nullptr && DetectTextForm(bytes.view()).encoding != TextEncoding::kCodePage;
    if (!converted) {
      entries_.AppendText(std::move(bytes), progress);
    } else if (progress == nullptr) {
      bytes.resize(convert(bytes.data(), bytes.size(), nullptr));
      entries_.AppendText(std::move(bytes));
    } else {
      // After the reading, converting takes a quarter of the bar and adding
      // the rows (which tick from a half to the end) the last quarter.
      Stage converting(*progress, 0.5, 0.25);
      bytes.resize(convert(bytes.data(), bytes.size(), &converting));
      Stage adding(*progress, 0.5, 0.5);
      entries_.AppendText(std::move(bytes), &adding);
    }
    const std::size_t added = RowsAdded(before);
    stoppedAtNul_ = nul;
    return added;
  } catch (const std::bad_alloc&) {
    throw OpenError(file, EFBIG);
  } catch (const std::length_error&) {
    throw OpenError(
        file, "其中有一行超过 " + std::to_string(EntryList::LongestEntry()) + " 个字节，太长。");
  }
}

std::uint64_t IdTool::ExportSize(Progress* progress, bool masked) const {
  return masked ? MaskedExportSize(entries_, progress) : entries_.ExportSize(progress);
}

// The list must not change between ExportSize and this call, or `size` no longer fits the bytes
// written.
void IdTool::SaveExport(const std::filesystem::path& file, std::uint64_t size, Progress* progress,
                        bool masked) const {
  WriteFileAtomically(file, size, [&](const ByteWriter& write) {
    if (masked) {
      MaskedExport(entries_, write, progress);
    } else {
      entries_.Export(write, progress);
    }
  });
}

}  // namespace brisalo
